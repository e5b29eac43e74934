# The cleanup revokes sessions at the brokers' stand-in (in process) and talks
# to the built stand-in core.
target_link_libraries(${target} PRIVATE corvane_broker_stub)
add_dependencies(${target} corvaned)
