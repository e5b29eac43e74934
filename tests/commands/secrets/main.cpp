// The secret settings tests run against a real gnome-keyring-daemon on a
// private bus, a loopback core stub and a loopback account-service stub.
#include "support/keyring_fixture.hpp"

int main(int argc, char** argv) { return corvane::test::run_tests_in_private_keyring(argc, argv); }
