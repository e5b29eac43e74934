# The runner tests start the real speech program; the host-death test kills a
# host-like helper that runs it.
add_dependencies(${target} corvane-speech speech_host_child)
# The thumbnail fetch tests serve images from the HTTPS stand-in.
target_link_libraries(${target} PRIVATE corvane_https_stub)
