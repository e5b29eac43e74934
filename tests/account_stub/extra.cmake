# The stub's test mode and its executable are tested here too.
target_link_libraries(corvane_account_stub_tests PRIVATE corvane_account_stub_script)
add_dependencies(corvane_account_stub_tests account-stub)
