# The argument checks of the test tools run the built tools themselves.
add_dependencies(${target} corvane-core-host-probe account-stub corvane-seal vault_crash_child
                 sni-watcher-stub corvaned update-stub corvane-update-install-testable)
target_compile_definitions(${target} PRIVATE
  STANDIN_CORE_PROGRAM="$<TARGET_FILE:corvaned>"
  SNI_WATCHER_STUB="$<TARGET_FILE:sni-watcher-stub>")
