/*
 * Checks that exec_self runs whatever file now sits at the captured path, with the captured
 * arguments, and that capture_self_image records the resolved executable and argv.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/self_exec.hpp"
#include "support/temp_dir.hpp"

namespace corvane::platform {
namespace {

void write_script(const std::filesystem::path& path, const std::string& says) {
  std::ofstream(path) << "#!/bin/sh\necho " << says << " \"$@\"\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Runs exec_self in a forked child and answers what the program it ran printed.
std::string run_in_child(const SelfImage& image) {
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  // After a failed exec the child reports and leaves by _exit, so the forked copy of the test
  // runner never continues. The parent closes its write end so its read ends when the child is
  // gone.
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    const std::string failure = exec_self(image);
    std::fprintf(stdout, "failed: %s\n", failure.c_str());
    std::fflush(stdout);
    ::_exit(1);
  }
  ::close(out[1]);
  std::string printed;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) printed.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return printed;
}

TEST(SelfExec, RunsTheProgramNowAtTheCapturedPathWithTheOriginalArguments) {
  test::TempDir dir;
  const auto program = dir.path() / "corvane";
  write_script(program, "old");
  // The image is captured before the file is replaced, so the output shows that the path is opened
  // anew when exec runs. argv[0] is not printed because the script echoes only $@.
  SelfImage image{program.string(), {"corvane", "--flag", "two words"}};
  // The update replaces the file by rename, as dpkg does.
  const auto replacement = dir.path() / "corvane.new";
  write_script(replacement, "new");
  std::filesystem::rename(replacement, program);
  EXPECT_EQ(run_in_child(image), "new --flag two words\n");

  std::filesystem::remove(program);
  // Once the path is gone the exec fails, and its text is the system's words for ENOENT.
  EXPECT_EQ(run_in_child(image), "failed: No such file or directory\n");
}

TEST(SelfExec, CapturesTheResolvedExecutable) {
  char name[] = "tests";
  char* argv[] = {name, nullptr};
  const auto image = capture_self_image(1, argv);
  EXPECT_EQ(image.path, std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(image.argv, std::vector<std::string>{"tests"});
}

}  // namespace
}  // namespace corvane::platform
