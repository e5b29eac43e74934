// The crash-safety suite runs against a real gnome-keyring-daemon on a private
// bus; the cleanup runs in child processes that share it.
#include "support/keyring_fixture.hpp"

int main(int argc, char** argv) { return corvane::test::run_tests_in_private_keyring(argc, argv); }
