# The crash-safety tests drive the vault_crash_child helper and the purge switch
# of corvane; they carry the label secrets-vault-crash (`ctest -L vault-crash` selects them too).
add_dependencies(${target} vault_crash_child corvane)
