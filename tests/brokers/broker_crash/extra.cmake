# The crash-safety suite kills broker_cleanup_child at every step of the
# cleanup, with the brokers' stand-in in process and, in some variants, the
# built stand-in core. `ctest -L broker-crash` selects it.
target_link_libraries(${target} PRIVATE corvane_broker_stub)
add_dependencies(${target} broker_cleanup_child corvaned)

# Its shards are the longest host tests: ctest starts them first (COST orders
# the start; a build without earlier timings has nothing else to go by).
set(_costs ${CMAKE_CURRENT_BINARY_DIR}/${target}_costs.cmake)
file(WRITE ${_costs}
  "foreach(_name IN LISTS ${target}_TESTS)\n"
  "  set_tests_properties(\"\${_name}\" PROPERTIES COST 300)\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_costs})
