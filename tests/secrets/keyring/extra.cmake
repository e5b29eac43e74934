# Some keyring tests run the vault_crash_child helper (no session bus, acceptance
# mode) and the corvane program itself (the purge switch).
add_dependencies(${target} vault_crash_child corvane)
