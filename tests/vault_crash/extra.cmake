# The crash-safety tests drive the vault_crash_child helper and the purge switch
# of corvane; they carry the label vault-crash so a run can select them.
add_dependencies(corvane_vault_crash_tests vault_crash_child corvane)
