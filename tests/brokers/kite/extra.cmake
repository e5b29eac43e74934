# The Kite connect talks to the brokers' stand-in (in process) and to the built
# stand-in core; fake credential windows are shell scripts the tests write.
target_link_libraries(${target} PRIVATE corvane_broker_stub)
add_dependencies(${target} corvaned)
