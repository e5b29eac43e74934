// The local-account walk writes to a real keyring: a private one on a private bus.
#include "support/keyring_fixture.hpp"

int main(int argc, char** argv) { return corvane::test::run_tests_in_private_keyring(argc, argv); }
