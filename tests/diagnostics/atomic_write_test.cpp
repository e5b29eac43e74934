#include "diagnostics/atomic_write.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace corvane::diagnostics {
namespace {

// Reads the whole file as raw bytes, so the comparison sees exactly what was written, including
// non-ASCII bytes and the trailing newline.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted listing of file names, so a leftover temporary file shows up as an extra entry and the
// comparison does not depend on directory order.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteFileAtomically, ReplacesTheTargetWithAnOrdinaryDocument) {
  test::TempDir dir;
  const auto target = dir.path() / "report.txt";
  std::ofstream(target) << "old";
  // The umask is pinned to 022 so the expected 0644 is deterministic, and it is restored right
  // after the call, before any assertion can return early.
  const mode_t old_mask = ::umask(022);
  const auto written = write_file_atomically(target, "new \xe2\x80\x94 text\n", "CV-0000-0001");
  ::umask(old_mask);
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(read_all(target), "new \xe2\x80\x94 text\n");
  // Only the target remains, which shows the temporary file was renamed into place rather than
  // left beside it.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"report.txt"});
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(WriteFileAtomically, FailuresLeaveNoTemporaryFile) {
  test::TempDir dir;
  // The target is a directory: the rename fails after the temporary file was written.
  const auto folder = dir.path() / "taken.txt";
  std::filesystem::create_directory(folder);
  std::ofstream(folder / "inside") << "x";
  auto written = write_file_atomically(folder, "text", "CV-0000-0002");
  ASSERT_FALSE(written.has_value());
  // The error is the bare errno text with no prefix added.
  EXPECT_EQ(written.error(), "Is a directory");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken.txt"});

  // A link where the temporary file goes is never followed.
  const auto victim = dir.path() / "victim";
  std::ofstream(victim) << "keep";
  // A link sits at the exact temporary name this tag will use, so creating the temporary file must
  // fail instead of following the link, and victim keeps its content.
  std::filesystem::create_symlink(victim, dir.path() / ".r.txt.CV-0000-0003.tmp");
  written = write_file_atomically(dir.path() / "r.txt", "text", "CV-0000-0003");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "File exists");
  EXPECT_EQ(read_all(victim), "keep");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "r.txt"));

  written = write_file_atomically(dir.path() / "missing" / "r.txt", "text", "CV-0000-0004");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "No such file or directory");
}

// Root may write anywhere, so the read-only case runs in a child as "nobody".
TEST(WriteFileAtomically, ReadOnlyDirectoryIsPermissionDenied) {
  test::TempDir dir;
  const auto folder = dir.path() / "readonly";
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  std::filesystem::permissions(folder, static_cast<std::filesystem::perms>(0555));
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)) _exit(2);
    const auto written = write_file_atomically(folder / "r.txt", "text", "CV-0000-0005");
    const std::string answer = written ? "ok" : written.error();
    (void)!::write(pipe_fds[1], answer.data(), answer.size());
    _exit(0);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(answer, "Permission denied");
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace corvane::diagnostics
