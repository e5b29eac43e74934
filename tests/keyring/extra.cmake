# Some keyring tests run the vault_crash_child helper (no session bus, acceptance mode).
add_dependencies(corvane_keyring_tests vault_crash_child)
