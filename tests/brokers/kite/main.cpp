// The Kite session tests talk to a real gnome-keyring-daemon on a private bus,
// the brokers' stand-in and, where the core takes part, the real stand-in core.
#include "support/keyring_fixture.hpp"

int main(int argc, char** argv) { return corvane::test::run_tests_in_private_keyring(argc, argv); }
