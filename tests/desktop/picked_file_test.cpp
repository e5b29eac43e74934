/*
 * Checks read_picked_file, which reads a chosen file's bytes up to a byte limit, and
 * import_error_json, which turns an ImportError into JSON. The JSON's "error" key names the kind,
 * and size and limit follow for too_large. Files are made in a temporary directory. Special files,
 * links, a missing path and a permission-locked file show which paths are refused and with which
 * code.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "desktop/picked_file.hpp"
#include "support/temp_dir.hpp"

namespace corvane::imports {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Turns success into "bytes" and a failure into its JSON error code, so table rows compare one
// string.
std::string code_of(const std::expected<std::string, ImportError>& read) {
  return read ? std::string("bytes") : import_error_json(read.error())["error"].get<std::string>();
}

TEST(ReadPickedFile, LimitIsInclusiveAndTooLargeNamesSizeAndLimit) {
  test::TempDir dir;
  write_file(dir.path() / "exact", std::string(100, 'x'));
  write_file(dir.path() / "over", std::string(101, 'x'));
  write_file(dir.path() / "empty", "");

  auto exact = read_picked_file(dir.path() / "exact", 100);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->size(), 100u);
  // An empty file is a success with empty content, not an error.
  EXPECT_EQ(read_picked_file(dir.path() / "empty", 100).value(), "");

  // 101 bytes against a limit of 100 is refused, and the error reports both numbers.
  auto over = read_picked_file(dir.path() / "over", 100);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(import_error_json(over.error()).dump(), R"({"error":"too_large","size":101,"limit":100})");
}

// A FIFO without a writer would block a plain open for good; a link must not be
// followed to its target. Each answer comes at once.
TEST(ReadPickedFile, OnlyRegularFilesAreRead) {
  test::TempDir dir;
  write_file(dir.path() / "good.csv", "a,b\n");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink(dir.path() / "good.csv", dir.path() / "link.csv");

  struct Case {
    fs::path path;
    const char* code;
  } cases[] = {
      {dir.path() / "good.csv", "bytes"},
      {dir.path() / "pipe", "not_a_regular_file"},
      {dir.path() / "folder", "not_a_regular_file"},
      {dir.path() / "link.csv", "not_a_regular_file"},
      {"/dev/zero", "not_a_regular_file"},
      {dir.path() / "missing.csv", "unreadable_file"},
  };
  // A missing path gives unreadable_file rather than not_a_regular_file, so a failed lookup and a
  // wrong file type stay distinguishable.
  for (const auto& c : cases) EXPECT_EQ(code_of(read_picked_file(c.path, 1000)), c.code) << c.path;
}

// Read as an unprivileged user: root reads every file, whatever its mode.
TEST(ReadPickedFile, AFileTheUserMayNotReadIsUnreadable) {
  test::TempDir dir;
  // Others may enter the directory, so the unprivileged child reaches the file and the refusal
  // comes from the file's own mode.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const auto secret = dir.path() / "locked.csv";
  write_file(secret, "a,b\n");
  fs::permissions(secret, fs::perms::none);

  // The privilege drop runs in a forked child, so the test process keeps its identity. Exit code 3
  // marks a failed drop, 1 a wrong answer and 0 success.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Supplementary groups are cleared and the group is changed before the user id, because after
    // the user id is dropped the process can no longer change them.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(3);
    const auto read = read_picked_file(secret, 1000);
    ::_exit(!read && read.error().kind == ImportErrorKind::UnreadableFile ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Checked first so a crash in the child is not read as an exit code.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ImportErrorJson, KeysInListingOrder) {
  // Kinds without numbers give only the "error" key.
  EXPECT_EQ(import_error_json({ImportErrorKind::NotAPdf}).dump(), R"({"error":"not_a_pdf"})");
  EXPECT_EQ(import_error_json({ImportErrorKind::NotUtf8}).dump(), R"({"error":"not_utf8"})");
  EXPECT_EQ(import_error_json({ImportErrorKind::TooLarge, 4000001, 4000000}).dump(),
            R"({"error":"too_large","size":4000001,"limit":4000000})");
}

}  // namespace
}  // namespace corvane::imports
