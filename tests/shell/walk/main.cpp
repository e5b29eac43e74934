// The walk signs in for real: its program keeps the session and the model key
// in a keyring, here a real daemon on a private bus.
#include "support/keyring_fixture.hpp"

int main(int argc, char** argv) { return corvane::test::run_tests_in_private_keyring(argc, argv); }
