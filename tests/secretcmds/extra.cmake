# The account-service stub answers the voice token requests.
target_link_libraries(corvane_secretcmds_tests PRIVATE corvane_account_stub_script)
