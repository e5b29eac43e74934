# The stand-in core under the real process guard, the brokers' stand-in in
# process and build/bin/test-browser as the system browser.
add_dependencies(${target} corvane-core-guard corvaned test-browser)
target_link_libraries(${target} PRIVATE corvane_broker_stub)

# Suites or tests named *FixedPorts* bind the program's own callback ports
# (5310-5312), as tests/brokers' do: they share that folder's resource lock.
set(_port_locks ${CMAKE_CURRENT_BINARY_DIR}/${target}_port_locks.cmake)
file(WRITE ${_port_locks}
  "foreach(_name IN LISTS ${target}_TESTS)\n"
  "  if(_name MATCHES \"FixedPorts\")\n"
  "    set_tests_properties(\"\${_name}\" PROPERTIES RESOURCE_LOCK broker_callback_ports)\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_port_locks})
