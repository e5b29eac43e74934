# The account tests script the account-service stub's test mode.
target_link_libraries(corvane_account_tests PRIVATE corvane_account_stub_script)
