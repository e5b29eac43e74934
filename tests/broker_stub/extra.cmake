# The brokers' stand-in is tested in process and as the broker-stub program.
target_link_libraries(corvane_broker_stub_tests PRIVATE corvane_broker_stub)
add_dependencies(corvane_broker_stub_tests broker-stub)
