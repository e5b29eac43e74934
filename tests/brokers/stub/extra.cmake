# The brokers' stand-in is tested in process and as the broker-stub program.
target_link_libraries(${target} PRIVATE corvane_broker_stub)
add_dependencies(${target} broker-stub)
