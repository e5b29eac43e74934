# The Google sign-in tests script the account-service stub's test mode.
target_link_libraries(corvane_google_tests PRIVATE corvane_account_stub_script)
