# The privileged installer's testable twin, run as an ordinary program, with
# releases from the test release maker and a real package built by dpkg-deb.
add_dependencies(${target} corvane-update-install-testable)
target_link_libraries(${target} PRIVATE corvane_update_stub)
target_compile_options(${target} PRIVATE -Wno-missing-field-initializers)
target_compile_definitions(${target} PRIVATE
  UPDATE_INSTALL_PROGRAM="$<TARGET_FILE:corvane-update-install-testable>")
