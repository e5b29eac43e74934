// The speech commands run against a real gnome-keyring-daemon on a private bus
// (the session gate reads the stored session) and fake speech programs.
#include "support/keyring_fixture.hpp"

int main(int argc, char** argv) { return corvane::test::run_tests_in_private_keyring(argc, argv); }
