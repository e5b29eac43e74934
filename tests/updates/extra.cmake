# The updater's tests sign releases with keys made per run and serve them from the HTTPS stub.
target_link_libraries(${target} PRIVATE corvane_update_stub)
target_compile_options(${target} PRIVATE -Wno-missing-field-initializers)
# No signing secret key is ever committed.
add_test(NAME updates.NoSigningSecretKeyIsTracked
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/check_no_secret_keys.cmake)
set_tests_properties(updates.NoSigningSecretKeyIsTracked PROPERTIES LABELS updates)
