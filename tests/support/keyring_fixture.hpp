#pragma once
// A private Secret Service for a test process: its own session bus (through
// dbus-run-session), a temporary HOME and XDG_RUNTIME_DIR, and a real
// gnome-keyring-daemon whose login keyring is unlocked with a test password.
//
// A test program whose tests need it has a main() that only calls
// run_tests_in_private_keyring(). That main re-executes the program under
// dbus-run-session, starts the daemon, waits until org.freedesktop.secrets has
// an owner (so no libsecret call ever starts a daemon by bus activation), runs
// the tests, and removes the daemon and the temporary directory afterwards.
// Child processes of a test inherit the bus and the keyring. Listing the tests
// (--gtest_list_tests) starts nothing.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace corvane::test {

int run_tests_in_private_keyring(int argc, char** argv);

enum class KeyringStart { Unlocked, Locked };

// The keyring of the running test process. Every failure throws
// std::runtime_error, so a test that meets one fails; nothing is skipped.
class PrivateKeyring {
 public:
  static PrivateKeyring& current();

  const std::filesystem::path& home() const { return home_; }
  pid_t daemon_pid() const { return daemon_pid_; }

  // Locks the default (login) collection through the Secret Service. Headless,
  // every later unlock request fails at once, since no prompt can be shown.
  void lock_default_collection();

  // kill -9 the daemon and wait until the bus name has lost its owner.
  void kill_daemon();
  // Starts a daemon over the same HOME and waits for the bus name's owner.
  // Unlocked runs "--unlock" with the password on stdin; Locked loads the
  // login keyring locked, so its items are hidden.
  void start_daemon(KeyringStart start);
  void restart_daemon(KeyringStart start) {
    kill_daemon();
    start_daemon(start);
  }
  // A fresh, empty, unlocked login keyring (the daemon is restarted over a
  // removed keyrings directory). Tests sharing one process start from it.
  void reset();
  // A copy of the keyring files as they are now (the daemon writes every
  // change at once), and a restart over such a copy: a seeded keyring is
  // made once and brought back cheaply.
  std::filesystem::path save_snapshot(const std::string& name);
  void restore_snapshot(const std::filesystem::path& snapshot);

  // Test-only: the password that unlocks the throwaway login keyring.
  static constexpr const char* kPassword = "corvane-test-keyring";

 private:
  friend int run_tests_in_private_keyring(int, char**);
  PrivateKeyring() = default;
  void stop_daemon_at_exit();

  std::filesystem::path home_;
  pid_t daemon_pid_ = -1;
};

}  // namespace corvane::test
