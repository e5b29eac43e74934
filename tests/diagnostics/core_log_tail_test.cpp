/*
 * Tests read_core_log_tail against one log file per test. As these tests show, it reads at most
 * the last 512000 bytes and drops a partial first line unless the window starts on a line
 * boundary. It keeps the last 200 lines after dropping empty and corvane.tools lines, redacts the
 * home path, password values and URLs, and replaces invalid UTF-8. A FIFO, a symlink, a directory
 * or a missing file all read as no lines.
 */
#include "diagnostics/core_log_tail.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>

#include "support/temp_dir.hpp"

namespace corvane::diagnostics {
namespace {

// Each test gets its own temp dir and log path, and reads the tail with /home/tester as the home
// to redact.
class CoreLogTail : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& bytes) {
    std::ofstream(log_, std::ios::binary) << bytes;
    return log_;
  }
  std::vector<std::string> tail() { return read_core_log_tail(log_, "/home/tester"); }

  test::TempDir dir_;
  std::filesystem::path log_ = dir_.path() / "corvane.log";
};

TEST_F(CoreLogTail, ExactWindowKeepsItsFirstLine) {
  // 512000 bytes in 100 lines, so the first one is among the last 200.
  std::string text;
  // Each line is 5120 bytes: 'l', the index digits, a space, 5120 - 3 - digits padding characters
  // and a newline, so 100 lines make exactly 512000.
  for (int i = 0; i < 100; ++i) text += "l" + std::to_string(i) + " " + std::string(5120 - 3 - std::to_string(i).size(), 'a') + "\n";
  ASSERT_EQ(text.size(), 512000u);
  write(text);
  auto lines = tail();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.front().starts_with("l0 ")) << lines.front().substr(0, 10);

  // One extra leading byte moves the window start one byte into l0, so the cut l0 is dropped and
  // l1 comes first.
  write("x" + text);
  lines = tail();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.front().starts_with("l1 ")) << lines.front().substr(0, 10);
}

TEST_F(CoreLogTail, LongFileWithoutLineFeedGivesNoLines) {
  write(std::string(600000, 'q'));
  EXPECT_TRUE(tail().empty());
}

TEST_F(CoreLogTail, RedactsDropsExcludedLoggersAndKeepsTheLast200) {
  std::string text = "bad \xff byte\n\nINFO corvane.tools secret stuff\n";
  for (int i = 0; i < 250; ++i) text += "n" + std::to_string(i) + "\n";
  text += "at /home/tester/x password=hunter2 https://x.test/?k=v\n";
  write(text);
  const auto lines = tail();
  ASSERT_EQ(lines.size(), 200u);
  // Kept lines are the bad-byte line, n0 to n249 and the final line, 252 in all; the last 200 drop
  // the first 52, so n51 leads.
  EXPECT_EQ(lines.front(), "n51");
  EXPECT_EQ(lines.back(), "at ~/x «redacted» «url»");

  write("bad \xff byte\n\nINFO corvane.tools secret stuff\nok\n");
  EXPECT_EQ(tail(), (std::vector<std::string>{"bad \xef\xbf\xbd byte", "ok"}));
}

TEST_F(CoreLogTail, FifoAndLinkReadAsEmptyWithoutWaiting) {
  ASSERT_EQ(::mkfifo(log_.c_str(), 0600), 0);
  // Runs on another thread with a 5 second wait, so a reader blocking on a FIFO with no writer
  // fails the test instead of hanging it.
  auto fifo = std::async(std::launch::async, [this] { return tail(); });
  ASSERT_EQ(fifo.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(fifo.get().empty());

  std::filesystem::remove(log_);
  const auto elsewhere = dir_.path() / "private.txt";
  std::ofstream(elsewhere) << "someone else's file\n";
  std::filesystem::create_symlink(elsewhere, log_);
  EXPECT_TRUE(tail().empty());

  std::filesystem::remove(log_);
  std::filesystem::create_directory(log_);
  EXPECT_TRUE(tail().empty());
  // No home directory is given here, and a path that does not exist still yields an empty result.
  EXPECT_TRUE(read_core_log_tail(dir_.path() / "missing.log", std::nullopt).empty());
}

}  // namespace
}  // namespace corvane::diagnostics
