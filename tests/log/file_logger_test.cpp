#include "log/file_logger.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <queue>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/test_files.hpp"

namespace corvane::log {
namespace {

namespace fs = std::filesystem;
using corvane::test::read_file;
using corvane::test::read_lines;
using corvane::test::ScopedEnv;
using corvane::test::TempDir;
using corvane::test::write_file;

using Clock = std::chrono::system_clock;
const auto kFixedInstant = Clock::time_point(std::chrono::seconds(1700000000));

// A logs directory the test decides on, in place of the process-wide write-once cell.
class DirectoryCell {
 public:
  void set(fs::path dir) {
    const std::lock_guard lock(mutex_);
    dir_ = std::move(dir);
  }
  FileLogger::DirectorySource source() {
    return [this] {
      const std::lock_guard lock(mutex_);
      return dir_;
    };
  }

 private:
  std::mutex mutex_;
  std::optional<fs::path> dir_;
};

// One long-lived thread that runs what it is given, so its log handle outlives a call.
class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  ~Worker() {
    run([this] { done_ = true; });
  }
  void run(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    jobs_.push(std::move(job));
    changed_.notify_all();
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      changed_.wait(lock, [this] { return !jobs_.empty(); });
      auto job = std::move(jobs_.front());
      jobs_.pop();
      busy_ = true;
      lock.unlock();
      job();
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::queue<std::function<void()>> jobs_;
  bool busy_ = false;
  bool done_ = false;
  std::jthread thread_;
};

// Filler that the word redactor leaves alone (one long word would be taken for a key).
std::string padding(int words) {
  std::string text;
  for (int i = 0; i < words; ++i) text += " pad";
  return text;
}

FileLogger fixed_logger(DirectoryCell& cell) {
  return FileLogger([] { return kFixedInstant; }, cell.source());
}

// Eight threads at once, each writing "t<thread> n<record>" and the padding words.
void log_from_eight_threads(FileLogger& logger, int records_each, int padding_words) {
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < records_each; ++i) {
        logger.write(Level::Info, kTarget, "t" + std::to_string(t) + " n" + std::to_string(i) + padding(padding_words));
      }
    });
  }
}

TEST(FileLogger, WritesInfoAndAboveExceptTheAuditTarget) {
  struct Case {
    Level level;
    std::string_view target;
    bool written;
  };
  const Case cases[] = {
      {Level::Error, kTarget, true},         {Level::Warn, kTargetCore, true},
      {Level::Info, kTargetAuth, true},      {Level::Info, kTargetAudit, false},
      {Level::Info, "corvane_audit::x", true}, {Level::Debug, kTarget, false},
      {Level::Trace, kTarget, false},
  };
  TempDir dir;
  DirectoryCell cell;
  cell.set(dir.path());
  FileLogger logger = fixed_logger(cell);
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    EXPECT_EQ(logger.enabled(c.level, c.target), c.written) << c.target;
    logger.write(c.level, c.target, "record");
    if (c.written) expected.push_back(format_app_log_line(kFixedInstant, c.level, c.target, "record"));
  }
  std::string all;
  for (const auto& line : expected) all += line;
  EXPECT_EQ(read_file(dir.path() / "app.log"), all);
}

TEST(FileLogger, LineCarriesSecondsLevelTargetAndMessage) {
  EXPECT_EQ(format_app_log_line(kFixedInstant, Level::Info, "corvane", "hello"),
            "ts=1700000000 INFO [corvane] hello\n");
  EXPECT_EQ(format_app_log_line(kFixedInstant, Level::Warn, "corvane::core", "a\nb"),
            "ts=1700000000 WARN [corvane::core] a\nb\n");
  EXPECT_EQ(format_app_log_line(kFixedInstant, Level::Error, "corvane", ""), "ts=1700000000 ERROR [corvane] \n");
  const auto before_1970 = Clock::time_point(std::chrono::seconds(-86400 * 365));
  EXPECT_EQ(format_app_log_line(before_1970, Level::Info, "corvane", "x"), "ts=0 INFO [corvane] x\n");
  const auto just_before_1970 = Clock::time_point(std::chrono::milliseconds(-1));
  EXPECT_EQ(format_app_log_line(just_before_1970, Level::Info, "corvane", "x"), "ts=0 INFO [corvane] x\n");
}

TEST(FileLogger, WritesTheRedactedMessageWithTheInjectedClock) {
  const ScopedEnv home("HOME", "/home/tester");
  TempDir dir;
  DirectoryCell cell;
  cell.set(dir.path());
  FileLogger logger([] { return Clock::time_point(std::chrono::seconds(-5)); }, cell.source());
  logger.write(Level::Info, kTargetAuth, "sent Authorization: Bearer abc123 to https://api.example.com/v1\nfrom /home/tester/x");
  EXPECT_EQ(read_file(dir.path() / "app.log"),
            "ts=0 INFO [corvane::auth] sent Authorization: [redacted] [redacted] to [url]\nfrom ~/x\n");
}

TEST(FileLogger, RecordsBeforeTheDirectoryIsKnownAreLost) {
  TempDir dir;
  DirectoryCell cell;
  FileLogger logger = fixed_logger(cell);
  logger.write(Level::Info, kTarget, "too early");
  EXPECT_TRUE(fs::is_empty(dir.path()));

  cell.set(dir.path());
  logger.write(Level::Info, kTarget, "in time");
  const fs::path file = dir.path() / "app.log";
  EXPECT_EQ(read_file(file), "ts=1700000000 INFO [corvane] in time\n");
  EXPECT_EQ(corvane::test::permission_bits(file), 0600u);

  // An existing file is appended to.
  TempDir other;
  write_file(other.path() / "app.log", "earlier\n");
  DirectoryCell other_cell;
  other_cell.set(other.path());
  FileLogger other_logger = fixed_logger(other_cell);
  other_logger.write(Level::Info, kTarget, "next");
  EXPECT_EQ(read_file(other.path() / "app.log"), "earlier\nts=1700000000 INFO [corvane] next\n");
}

TEST(FileLogger, EightThreadsLeaveEveryLineWhole) {
  constexpr int kRecordsEach = 500;
  TempDir dir;
  DirectoryCell cell;
  cell.set(dir.path());
  FileLogger logger = fixed_logger(cell);
  log_from_eight_threads(logger, kRecordsEach, 15);
  const std::regex shape(R"(ts=1700000000 INFO \[corvane\] t(\d) n(\d+)( pad){15})");
  std::set<std::string> seen;
  for (const auto& line : read_lines(dir.path() / "app.log")) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
    seen.insert(match[1].str() + "/" + match[2].str());
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(8 * kRecordsEach));
}

TEST(FileLogger, RotatesOnlyAFileLongerThan512000Bytes) {
  for (const std::size_t initial : {std::size_t{512000}, std::size_t{512001}}) {
    SCOPED_TRACE(initial);
    TempDir dir;
    const fs::path file = dir.path() / "app.log";
    const fs::path rotated = dir.path() / "app.log.1";
    const std::string filler(initial, 'x');
    write_file(file, filler);
    DirectoryCell cell;
    cell.set(dir.path());
    FileLogger logger = fixed_logger(cell);

    logger.write(Level::Info, kTarget, "first");
    const std::string first = "ts=1700000000 INFO [corvane] first\n";
    if (initial > kAppLogRotateAboveBytes) {
      EXPECT_EQ(read_file(rotated), filler);
      EXPECT_EQ(read_file(file), first);
    } else {
      EXPECT_FALSE(fs::exists(rotated));
      EXPECT_EQ(read_file(file), filler + first);
      logger.write(Level::Info, kTarget, "second");
      EXPECT_EQ(read_file(rotated), filler + first);
      EXPECT_EQ(read_file(file), "ts=1700000000 INFO [corvane] second\n");
    }
  }
}

TEST(FileLogger, RotationReopensTheHandlesOfOtherThreads) {
  TempDir dir;
  const fs::path file = dir.path() / "app.log";
  DirectoryCell cell;
  cell.set(dir.path());
  FileLogger logger = fixed_logger(cell);
  Worker worker;

  worker.run([&] { logger.write(Level::Info, kTarget, "worker before"); });  // opens its handle
  {
    std::ofstream grow(file, std::ios::app | std::ios::binary);
    grow << std::string(kAppLogRotateAboveBytes, 'x');
  }
  logger.write(Level::Info, kTarget, "main rotates");
  worker.run([&] { logger.write(Level::Info, kTarget, "worker after"); });

  EXPECT_TRUE(read_file(dir.path() / "app.log.1").starts_with("ts=1700000000 INFO [corvane] worker before\n"));
  EXPECT_EQ(read_file(file),
            "ts=1700000000 INFO [corvane] main rotates\n"
            "ts=1700000000 INFO [corvane] worker after\n");
}

TEST(FileLogger, ConcurrentRotationLosesNoLine) {
  // About 740 KB from eight threads: exactly one rotation, so both generations
  // together must hold every record.
  constexpr int kRecordsEach = 1000;
  TempDir dir;
  DirectoryCell cell;
  cell.set(dir.path());
  FileLogger logger = fixed_logger(cell);
  log_from_eight_threads(logger, kRecordsEach, 12);
  std::set<std::string> seen;
  std::size_t total = 0;
  for (const fs::path& part : {dir.path() / "app.log.1", dir.path() / "app.log"}) {
    for (const auto& line : read_lines(part)) {
      ++total;
      seen.insert(line);
    }
  }
  EXPECT_GT(fs::file_size(dir.path() / "app.log.1"), kAppLogRotateAboveBytes);
  EXPECT_LE(fs::file_size(dir.path() / "app.log"), kAppLogRotateAboveBytes);
  EXPECT_EQ(total, static_cast<std::size_t>(8 * kRecordsEach));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(8 * kRecordsEach));
}

// The process-wide parts: the write-once directory and the facade with the sink
// installed. Each can happen once per process, so they share one test.
TEST(ProcessAppLog, DirectoryIsWriteOnceAndTheFacadeReachesTheSink) {
  TempDir dir;
  TempDir other;
  ASSERT_FALSE(app_log_dir().has_value());
  EXPECT_TRUE(set_app_log_dir(dir.path()));
  EXPECT_FALSE(set_app_log_dir(other.path()));
  EXPECT_EQ(app_log_dir(), dir.path());

  info(kTarget, "before the sink");  // the level is off and there is no sink yet
  ASSERT_TRUE(install_sink(std::make_unique<FileLogger>()));
  info(kTarget, "level still off");
  set_max_level(Level::Info);
  debug(kTarget, "debug is dropped");
  info(kTargetAudit, "audit is dropped");
  info(kTarget, "written");
  warn(kTargetCore, "also written");

  const auto lines = read_lines(dir.path() / "app.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(ts=\d+ INFO \[corvane\] written)"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(ts=\d+ WARN \[corvane::core\] also written)"))) << lines[1];
  EXPECT_TRUE(fs::is_empty(other.path()));
}

}  // namespace
}  // namespace corvane::log
