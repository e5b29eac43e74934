# The crash-safety tests drive the vault_crash_child helper; they carry the
# label vault-crash so a run can select them.
add_dependencies(corvane_vault_crash_tests vault_crash_child)
