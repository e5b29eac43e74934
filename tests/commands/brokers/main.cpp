// The broker connect tests run against a real gnome-keyring-daemon on a private
// bus (records and the session gate), the real stand-in core, the brokers'
// stand-in and fake credential windows.
#include "support/keyring_fixture.hpp"

int main(int argc, char** argv) { return corvane::test::run_tests_in_private_keyring(argc, argv); }
