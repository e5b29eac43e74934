# The broker tests talk to the brokers' stand-in in process and open the system
# browser through build/bin/test-browser.
target_link_libraries(${target} PRIVATE corvane_broker_stub)
add_dependencies(${target} test-browser)

# Suites named *FixedPorts* bind the program's own callback ports (5310-5312):
# they never run at the same time as each other. The discovered test names are
# known only when ctest reads the discovery file, so the lock is set there.
set(_port_locks ${CMAKE_CURRENT_BINARY_DIR}/${target}_port_locks.cmake)
file(WRITE ${_port_locks}
  "foreach(_name IN LISTS ${target}_TESTS)\n"
  "  if(_name MATCHES \"FixedPorts\")\n"
  "    set_tests_properties(\"\${_name}\" PROPERTIES RESOURCE_LOCK broker_callback_ports)\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_port_locks})

# The core-side broker calls talk to the built stand-in core.
add_dependencies(${target} corvaned)
