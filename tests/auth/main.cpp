// The account tests run against a real gnome-keyring-daemon on a private bus
// and a loopback account-service stub; each process has its own data directory.
#include "support/keyring_fixture.hpp"

int main(int argc, char** argv) { return corvane::test::run_tests_in_private_keyring(argc, argv); }
