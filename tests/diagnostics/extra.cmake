# The stub's test mode and its executable are tested here too.
target_link_libraries(${target} PRIVATE corvane_account_stub_script)
add_dependencies(${target} account-stub)
