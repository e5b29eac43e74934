# The account harness brings the account-service stub's scripting.
target_link_libraries(${target} PRIVATE corvane_account_stub_script)
