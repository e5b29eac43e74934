# The stand-in core under the real process guard, the brokers' stand-in in
# process and build/bin/test-browser as the system browser.
add_dependencies(${target} corvane-core-guard corvaned test-browser)
target_link_libraries(${target} PRIVATE corvane_broker_stub)
