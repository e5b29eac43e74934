// The process-wide answer, read from the real command line and environment of a child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "auth/account_api.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// A fixed 32-hex-digit namespace shared by the directory name, the marker file inside it, the
// environment and every expected report, so all of them agree.
constexpr const char* kNamespace = "00112233445566778899aabbccddeeff";

// Runs this test program as a reporter with exactly these arguments (argv[0] included)
// and environment; answers what it printed.
std::string run_reporter(const std::vector<std::string>& arguments, std::vector<std::string> environment) {
  // This variable makes main() print the acceptance report instead of running the test suite. It
  // is appended here, so callers list only the environment under test.
  environment.push_back("CORVANE_TEST_REPORT_ACCEPTANCE=1");
  std::vector<char*> argv;
  // argv and envp point into the strings of `arguments` and `environment`, which stay alive until
  // posix_spawn returns. posix_spawn needs both arrays to end in a null pointer.
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  int output[2];
  // Both pipe ends are close-on-exec. The dup2 action gives the child a copy of the write end on
  // stdout, and that copy does not carry the flag, so stdout is the only end the child keeps.
  if (::pipe2(output, O_CLOEXEC) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  // The child is spawned from the path of this running binary, not from argv[0]. That lets a test
  // put anything, even a flag, in argv[0].
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  // The parent closed its write end first. Without that, read() would never see end-of-file and
  // this loop would block once the child exits.
  std::string printed;
  char buffer[4096];
  for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, got);
  ::close(output[0]);
  // The pipe is drained and closed before a spawn failure is reported, so no descriptor is left
  // open on that path.
  if (spawned != 0) return "spawn failed";
  int status = 0;
  ::waitpid(child, &status, 0);
  // A signal death or a non-zero exit is appended as the raw waitpid status. The string comparison
  // then fails and shows it.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) printed += "exit-status=" + std::to_string(status) + "\n";
  return printed;
}

// Here the flag is argv[0] and no namespace is given. The child reports the refusal for the
// missing namespace, and stable=1 shows the second call returned the same object even after the
// environment changed.
TEST(AcceptanceProcess, ReadsTheProgramPathAsAnArgument) {
  EXPECT_EQ(run_reporter({"--acceptance=full"}, {"CORVANE_ACCEPTANCE=1"}),
            "stable=1\nrefused=Acceptance requires a vault namespace.\n");
}

TEST(AcceptanceProcess, IsOffWithoutSignals) {
  // With no CORVANE_ACCEPTANCE, a data-directory override and the purge flag still leave
  // acceptance off.
  EXPECT_EQ(run_reporter({"corvane", "--purge-user-data"}, {"CORVANE_DATA_DIR=/tmp"}), "stable=1\noff\n");
}

// A directory prepared the way the harness does it, under a canonical temporary root.
struct PreparedDirectory {
  corvane::test::TempDir temp;
  // The root is made canonical so that the data_dir the child prints matches `directory` exactly,
  // even when the temporary path goes through symlinks.
  fs::path root = fs::canonical(temp.path());
  fs::path directory = root / ("corvane-acceptance-" + std::string(kNamespace));
  PreparedDirectory() {
    fs::create_directory(directory);
    // The marker file holds the namespace, as the harness writes it next to the directory named
    // after it.
    std::ofstream(directory / ".acceptance-namespace") << kNamespace;
  }
  std::vector<std::string> environment(std::vector<std::string> more = {}) const {
    // CORVANE_DATA_DIR is given with a trailing slash, yet the expected data_dir has none. HOME
    // and XDG_DATA_HOME point at the canonical root.
    std::vector<std::string> all = {"CORVANE_ACCEPTANCE=1", "CORVANE_ACCEPTANCE_NAMESPACE=" + std::string(kNamespace),
                                    "CORVANE_DATA_DIR=" + directory.string() + "/", "XDG_DATA_HOME=" + root.string(),
                                    "HOME=" + root.string()};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
};

TEST(AcceptanceProcess, AcceptsAPreparedDirectoryAndIsolatesTheDataDirectory) {
  const PreparedDirectory prepared;
  const std::string expected = "stable=1\nphase=relaunch\ndata_dir=" + prepared.directory.string() +
                               "\nnamespaced=acceptance-" + kNamespace + "-intruder\n" +
                               "service=Corvane Broker Connections.acceptance." + kNamespace + "\n" +
                               "account_api_base=" + std::string(corvane::auth::built_in_account_api_base()) + "\n";
  // An empty argument sits between argv[0] and the flag. The expected phase is still relaunch, and
  // the account base stays the built-in one because no stub is named.
  EXPECT_EQ(run_reporter({"corvane", "", "--acceptance=relaunch"}, prepared.environment()), expected);
}

// The acceptance configuration may name a loopback account service (a stub) in
// place of the built-in one; anything but http://127.0.0.1:<port> is refused.
TEST(AcceptanceProcess, InstallsTheLoopbackAccountServiceItNames) {
  const PreparedDirectory prepared;
  const std::string common = "stable=1\nphase=signed-out\ndata_dir=" + prepared.directory.string() +
                             "\nnamespaced=acceptance-" + kNamespace + "-intruder\n" +
                             "service=Corvane Broker Connections.acceptance." + kNamespace + "\n";
  const std::string refused =
      "account_base_refused=The acceptance account service must listen on http://127.0.0.1:<port>.\n";
  struct Case {
    std::string base;
    std::string expected;
  };
  for (const Case& c : {Case{"http://127.0.0.1:41873", "account_api_base=http://127.0.0.1:41873\n"},
                        Case{"http://localhost:41873", refused}, Case{"https://127.0.0.1:41873", refused},
                        Case{"http://127.0.0.1:41873/", refused}, Case{"", refused}}) {
    EXPECT_EQ(run_reporter({"corvane", "--acceptance=signed-out"},
                           prepared.environment({"CORVANE_ACCEPTANCE_ACCOUNT_API_BASE=" + c.base})),
              common + c.expected)
        << c.base;
  }
  // Outside acceptance mode the variable changes nothing.
  EXPECT_EQ(run_reporter({"corvane"}, {"CORVANE_ACCEPTANCE_ACCOUNT_API_BASE=http://127.0.0.1:41873"}),
            "stable=1\noff\n");
}

}  // namespace
