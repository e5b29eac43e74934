// The report commands run against a real keyring on a private session bus, where
// a fake file manager can own org.freedesktop.FileManager1.
#include "support/keyring_fixture.hpp"

int main(int argc, char** argv) { return corvane::test::run_tests_in_private_keyring(argc, argv); }
