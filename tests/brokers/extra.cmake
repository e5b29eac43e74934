# The broker tests talk to the brokers' stand-in in process.
target_link_libraries(corvane_brokers_tests PRIVATE corvane_broker_stub)
