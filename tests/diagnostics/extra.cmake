# The stub's test mode and its executable are tested here too.
target_link_libraries(${target} PRIVATE corvane_account_stub_script)
add_dependencies(${target} account-stub)
# The single-owner check starts the built stand-in through the built guard.
add_dependencies(${target} corvane-core-guard corvaned)
# The whole self-test through its harness (private bus, keyring and display), and
# one phase that must fail on a fresh namespace.
add_test(NAME diagnostics.acceptance_selftest
         COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/acceptance.sh --build-dir ${CMAKE_BINARY_DIR})
add_test(NAME diagnostics.acceptance_selftest_relaunch_alone
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/acceptance_relaunch_alone.sh ${CMAKE_BINARY_DIR})
# A launch after the last one ended finds the display as that one left it.
add_test(NAME diagnostics.acceptance_display_kept_between_launches
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics/acceptance_display_kept.sh)
set_tests_properties(diagnostics.acceptance_selftest diagnostics.acceptance_selftest_relaunch_alone
                     diagnostics.acceptance_display_kept_between_launches PROPERTIES
                     LABELS "diagnostics;diagnostics-selftest" TIMEOUT 900)
