# The account-service stub answers the voice token requests.
target_link_libraries(${target} PRIVATE corvane_account_stub_script)
