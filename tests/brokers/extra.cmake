# The broker tests talk to the brokers' stand-in in process.
target_link_libraries(${target} PRIVATE corvane_broker_stub)
