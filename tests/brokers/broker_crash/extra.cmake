# The crash-safety suite kills broker_cleanup_child at every step of the
# cleanup, with the brokers' stand-in in process and, in some variants, the
# built stand-in core. `ctest -L broker-crash` selects it.
target_link_libraries(${target} PRIVATE corvane_broker_stub)
add_dependencies(${target} broker_cleanup_child corvaned)
