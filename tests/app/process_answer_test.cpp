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

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNamespace = "00112233445566778899aabbccddeeff";

// Runs this test program as a reporter with exactly these arguments (argv[0] included)
// and environment; answers what it printed.
std::string run_reporter(const std::vector<std::string>& arguments, std::vector<std::string> environment) {
  environment.push_back("CORVANE_TEST_REPORT_ACCEPTANCE=1");
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  std::string printed;
  char buffer[4096];
  for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, got);
  ::close(output[0]);
  if (spawned != 0) return "spawn failed";
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) printed += "exit-status=" + std::to_string(status) + "\n";
  return printed;
}

TEST(AcceptanceProcess, ReadsTheProgramPathAsAnArgument) {
  EXPECT_EQ(run_reporter({"--acceptance=full"}, {"CORVANE_ACCEPTANCE=1"}),
            "stable=1\nrefused=Acceptance requires a vault namespace.\n");
}

TEST(AcceptanceProcess, IsOffWithoutSignals) {
  EXPECT_EQ(run_reporter({"corvane", "--purge-user-data"}, {"CORVANE_DATA_DIR=/tmp"}), "stable=1\noff\n");
}

TEST(AcceptanceProcess, AcceptsAPreparedDirectoryAndIsolatesTheDataDirectory) {
  corvane::test::TempDir temp;
  const fs::path root = fs::canonical(temp.path());
  const fs::path directory = root / ("corvane-acceptance-" + std::string(kNamespace));
  fs::create_directory(directory);
  std::ofstream(directory / ".acceptance-namespace") << kNamespace;

  const std::string expected = "stable=1\nphase=relaunch\ndata_dir=" + directory.string() +
                               "\nnamespaced=acceptance-" + kNamespace + "-intruder\n" +
                               "service=Corvane Broker Connections.acceptance." + kNamespace + "\n";
  EXPECT_EQ(run_reporter({"corvane", "", "--acceptance=relaunch"},
                         {"CORVANE_ACCEPTANCE=1", "CORVANE_ACCEPTANCE_NAMESPACE=" + std::string(kNamespace),
                          "CORVANE_DATA_DIR=" + directory.string() + "/", "XDG_DATA_HOME=" + root.string(),
                          "HOME=" + root.string()}),
            expected);
}

}  // namespace
