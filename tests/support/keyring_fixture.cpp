#include "support/keyring_fixture.hpp"

#include "support/keyring_raw.hpp"

#include "secrets/session_token_memo.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInnerMarker = "CORVANE_TEST_PRIVATE_KEYRING";
constexpr const char* kSecretsName = "org.freedesktop.secrets";
// Generous bound on daemon start-up and shutdown; normally a few milliseconds.
constexpr auto kBusNameBound = std::chrono::seconds(20);

bool has_arg_prefix(int argc, char** argv, std::string_view prefix) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).starts_with(prefix)) return true;
  }
  return false;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// Runs a program to its end with the given text on its standard input and its
// output discarded (the daemon's start-up chatter); answers its exit code.
int run_program(const std::vector<std::string>& args, std::string_view stdin_text) {
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0) {
      dup2(null_fd, STDOUT_FILENO);
      dup2(null_fd, STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  std::string_view rest = stdin_text;
  while (!rest.empty()) {
    ssize_t n = write(in[1], rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  close(in[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return exit_code_of(status);
}

struct GErrorHolder {
  GError* error = nullptr;
  ~GErrorHolder() { g_clear_error(&error); }
  std::string text() const { return error ? error->message : "unknown error"; }
};

GDBusConnection* session_bus() {
  GErrorHolder err;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err.error);
  if (bus == nullptr) throw std::runtime_error("no session bus: " + err.text());
  return bus;  // a new reference to the shared connection
}

GVariant* call_bus_daemon(const char* method, GVariant* args, const char* reply_type) {
  GDBusConnection* bus = session_bus();
  GErrorHolder err;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
      G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &err.error);
  g_object_unref(bus);
  if (reply == nullptr) throw std::runtime_error(std::string(method) + " failed: " + err.text());
  return reply;
}

bool secrets_name_has_owner() {
  GVariant* reply = call_bus_daemon("NameHasOwner", g_variant_new("(s)", kSecretsName), "(b)");
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

pid_t secrets_owner_pid() {
  GVariant* reply =
      call_bus_daemon("GetConnectionUnixProcessID", g_variant_new("(s)", kSecretsName), "(u)");
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return static_cast<pid_t>(pid);
}

void wait_for_owner(bool wanted) {
  const auto deadline = std::chrono::steady_clock::now() + kBusNameBound;
  while (secrets_name_has_owner() != wanted) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error(std::string("org.freedesktop.secrets ") +
                               (wanted ? "never got an owner" : "kept its owner"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name is in parentheses and may hold blanks: read after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
      found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return found;
}

// The private bus activates nothing: no daemon can be started behind the
// fixture's back (a call while the daemon is down fails at once), and no
// prompter can be started, so an unlock request is dismissed at once.
void write_bus_config(const fs::path& file, const fs::path& socket_dir) {
  std::ofstream out(file);
  out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <keep_umask/>\n"
         "  <listen>unix:dir="
      << socket_dir.string()
      << "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "  <limit name=\"max_completed_connections\">512</limit>\n"
         "  <limit name=\"max_incomplete_connections\">64</limit>\n"
         "</busconfig>\n";
}

// The outer process: makes the temporary HOME, re-executes this program under
// dbus-run-session, and afterwards removes every process left behind (the
// daemon is re-parented to us as the subreaper) and the directory.
int run_outer(int argc, char** argv) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::string pattern = (fs::temp_directory_path() / "corvane-keyring-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "keyring fixture: mkdtemp failed\n";
    return 1;
  }
  const fs::path root = pattern;
  const fs::path home = root / "home";
  const fs::path runtime = root / "runtime";
  mkdir(home.c_str(), 0700);
  mkdir(runtime.c_str(), 0700);
  const fs::path bus_config = root / "bus.conf";
  write_bus_config(bus_config, root);
  // As root, dbus-daemon warns on every start that it cannot raise its file
  // limit; the wrapper keeps that line out of the test output.
  const fs::path quiet_daemon = root / "dbus-daemon";
  {
    std::ofstream script(quiet_daemon);
    script << "#!/bin/sh\nexec dbus-daemon \"$@\" 2>/dev/null\n";
  }
  chmod(quiet_daemon.c_str(), 0700);
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);

  pid_t child = fork();
  if (child < 0) {
    std::cerr << "keyring fixture: fork failed\n";
    fs::remove_all(root, ec);
    return 1;
  }
  if (child == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv(kInnerMarker, "1", 1);
    // No display: an unlock request can never show a prompt and wait for it.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL",
                             "DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS"}) {
      unsetenv(name);
    }
    std::vector<std::string> args = {"dbus-run-session", "--config-file=" + bus_config.string(),
                                     "--dbus-daemon=" + quiet_daemon.string(), "--", exe.string()};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    execvp(cargs[0], cargs.data());
    std::cerr << "keyring fixture: cannot run dbus-run-session: " << std::strerror(errno) << "\n";
    _exit(127);
  }

  int status = 0;
  for (;;) {
    int s = 0;
    pid_t done = waitpid(-1, &s, 0);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) break;
    if (done == child) {
      status = s;
      break;
    }
  }
  for (pid_t left : children_of(getpid())) kill(left, SIGKILL);
  while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }
  fs::remove_all(root, ec);
  return exit_code_of(status);
}

int run_gtest(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace

PrivateKeyring& PrivateKeyring::current() {
  static PrivateKeyring keyring;
  return keyring;
}

void PrivateKeyring::lock_default_collection() { lock_default_keyring_collection(); }

void PrivateKeyring::kill_daemon() {
  // The store goes away behind the host's back, which no user's keyring does:
  // what the host remembers of it goes too.
  secrets::forget_session_token();
  pid_t pid = secrets_owner_pid();
  if (kill(pid, SIGKILL) != 0) throw std::runtime_error("cannot kill the keyring daemon");
  waitpid(pid, nullptr, 0);  // ours as the subreaper; anything else is reaped by the outer process
  wait_for_owner(false);
  daemon_pid_ = -1;
}

void PrivateKeyring::start_daemon(KeyringStart start) {
  int code = 0;
  if (start == KeyringStart::Unlocked) {
    code = run_program({"gnome-keyring-daemon", "--unlock", "--components=secrets"}, kPassword);
  } else {
    code = run_program({"gnome-keyring-daemon", "--start", "--components=secrets"}, "");
  }
  if (code != 0) throw std::runtime_error("gnome-keyring-daemon failed to start");
  wait_for_owner(true);
  daemon_pid_ = secrets_owner_pid();
}

void PrivateKeyring::reset() {
  kill_daemon();
  std::error_code ec;
  fs::remove_all(home_ / ".local/share/keyrings", ec);
  if (ec) throw std::runtime_error("cannot remove the keyrings: " + ec.message());
  start_daemon(KeyringStart::Unlocked);
}

fs::path PrivateKeyring::save_snapshot(const std::string& name) {
  const fs::path snapshot = home_.parent_path() / ("snapshot-" + name);
  std::error_code ec;
  fs::remove_all(snapshot, ec);
  fs::copy(home_ / ".local/share/keyrings", snapshot, fs::copy_options::recursive, ec);
  if (ec) throw std::runtime_error("cannot copy the keyrings: " + ec.message());
  return snapshot;
}

void PrivateKeyring::restore_snapshot(const fs::path& snapshot) {
  kill_daemon();
  const fs::path keyrings = home_ / ".local/share/keyrings";
  std::error_code ec;
  fs::remove_all(keyrings, ec);
  fs::copy(snapshot, keyrings, fs::copy_options::recursive, ec);
  if (ec) throw std::runtime_error("cannot restore the keyrings: " + ec.message());
  start_daemon(KeyringStart::Unlocked);
}

void PrivateKeyring::stop_daemon_at_exit() {
  if (daemon_pid_ <= 0) return;
  kill(daemon_pid_, SIGKILL);
  waitpid(daemon_pid_, nullptr, 0);
  daemon_pid_ = -1;
}

int run_tests_in_private_keyring(int argc, char** argv) {
  // Listing needs no keyring, and a death-test child shares its parent's.
  if (has_arg_prefix(argc, argv, "--gtest_list_tests") ||
      has_arg_prefix(argc, argv, "--gtest_internal_run_death_test")) {
    return run_gtest(argc, argv);
  }
  if (getenv(kInnerMarker) == nullptr) return run_outer(argc, argv);

  // Inside the private bus: the daemon becomes our child, so we can reap it.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  PrivateKeyring& keyring = PrivateKeyring::current();
  const char* home = getenv("HOME");
  keyring.home_ = home ? home : "";
  try {
    keyring.start_daemon(KeyringStart::Unlocked);
  } catch (const std::exception& e) {
    std::cerr << "keyring fixture: " << e.what() << "\n";
    return 1;
  }
  int code = run_gtest(argc, argv);
  keyring.stop_daemon_at_exit();
  return code;
}

}  // namespace corvane::test
