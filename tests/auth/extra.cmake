# The account and Google sign-in tests script the account-service stub's test mode.
target_link_libraries(${target} PRIVATE corvane_account_stub_script)
