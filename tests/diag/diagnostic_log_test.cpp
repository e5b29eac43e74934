/*
 * Exercises the diagnostic log. build_diagnostic_line joins a local time, a source, an event and a
 * redacted detail into one line. DiagnosticLog keeps the newest 500 lines in a ring. Once set_path
 * is given, it also appends each line to a file it creates with owner-only permissions, and it
 * rotates that file to a ".1" copy past 512000 bytes. An injected Clock fixes the time so whole
 * lines compare exactly. Threaded tests check that rotation and appends keep every line whole.
 */
#include "diag/diagnostic_log.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/test_files.hpp"

namespace corvane::diag {
namespace {

namespace fs = std::filesystem;
using corvane::test::read_file;
using corvane::test::read_lines;
using corvane::test::ScopedEnv;
using corvane::test::TempDir;
using corvane::test::write_file;

// The fixed instant behind every test clock; each expected time string is its rendering in the
// zone the test sets.
const auto kFixedInstant = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));

// Returns a clock that always yields kFixedInstant, so the time field is the same on every line.
DiagnosticLog::Clock fixed_clock() {
  return [] { return kFixedInstant; };
}

TEST(DiagnosticLine, AddsTheRedactedDetailOnlyWhenOneIsGiven) {
  const std::string_view time = "2023-11-14 22:13:20";
  // With an empty detail the line ends at the event with no trailing space; a given detail adds
  // one space and then its redacted text.
  EXPECT_EQ(build_diagnostic_line(time, "core", "state", "", std::nullopt), "2023-11-14 22:13:20 core state");
  EXPECT_EQ(build_diagnostic_line(time, "core", "state", "ready", std::nullopt),
            "2023-11-14 22:13:20 core state ready");
  // The home given here becomes "~", and an upper-case symbol outside the allow list becomes
  // «sym».
  EXPECT_EQ(build_diagnostic_line(time, "ui", "open", "/home/q/f ACME", "/home/q"),
            "2023-11-14 22:13:20 ui open ~/f «sym»");
  // A detail that redaction empties still had been given.
  EXPECT_EQ(build_diagnostic_line(time, "core", "log", "x corvane.tools y", std::nullopt),
            "2023-11-14 22:13:20 core log ");
}

TEST(DiagnosticLine, UsesTheLocalTimeZone) {
  {
    const ScopedEnv tz("TZ", "UTC0");
    EXPECT_EQ(format_local_time(kFixedInstant), "2023-11-14 22:13:20");
  }
  {
    // In a POSIX TZ string the offset sign is inverted, so this zone is five and a half hours
    // ahead of UTC and the same instant falls on the next day.
    const ScopedEnv tz("TZ", "IST-5:30");
    EXPECT_EQ(format_local_time(kFixedInstant), "2023-11-15 03:43:20");
  }
}

TEST(DiagnosticLog, RedactsTheDetailAndWritesNoTrailingSpaceWithoutOne) {
  const ScopedEnv tz("TZ", "UTC0");
  const ScopedEnv home("HOME", "/home/tester");
  DiagnosticLog log(fixed_clock());
  log.append("core", "state", "");
  // With no home passed, the detail's redaction reads HOME from the environment.
  log.append("ui", "nav", "see https://x.io in /home/tester/y");
  // The excluded-logger rule needs the name with a space on each side, so this detail is written
  // unchanged.
  log.append("auth", "sign_in", "corvane.tools stays without its spaces");
  EXPECT_EQ(log.ring_snapshot(), (std::vector<std::string>{
                                     "2023-11-14 22:13:20 core state",
                                     "2023-11-14 22:13:20 ui nav see «url» in ~/y",
                                     "2023-11-14 22:13:20 auth sign_in corvane.tools stays without its spaces",
                                 }));
}

TEST(DiagnosticLog, RingKeepsTheNewest500Lines) {
  DiagnosticLog log(fixed_clock());
  // The 501st append pushes out the first line, so the ring runs from e2 to e501.
  for (int i = 1; i <= 501; ++i) log.append("t", "e" + std::to_string(i), "");
  const auto ring = log.ring_snapshot();
  ASSERT_EQ(ring.size(), 500u);
  EXPECT_TRUE(ring.front().ends_with(" t e2"));
  EXPECT_TRUE(ring.back().ends_with(" t e501"));
}

TEST(DiagnosticLog, WithoutAPathLinesGoToTheRingOnly) {
  TempDir dir;
  DiagnosticLog log(fixed_clock());
  log.append("core", "early", "");
  EXPECT_EQ(log.ring_snapshot().size(), 1u);
  EXPECT_FALSE(log.path().has_value());
  EXPECT_TRUE(fs::is_empty(dir.path()));

  const fs::path file = dir.path() / "logs" / "app-events.log";
  log.set_path(file);
  // Lines appended before set_path are not copied into the file, which holds only the later line.
  log.append("core", "later", "");
  EXPECT_EQ(read_lines(file).size(), 1u);
  EXPECT_TRUE(read_file(file).ends_with(" core later\n"));
}

TEST(DiagnosticLog, CreatesPrivateDirectoriesAndFile) {
  TempDir dir;
  DiagnosticLog log(fixed_clock());
  const fs::path file = dir.path() / "data" / "logs" / "app-events.log";
  log.set_path(file);
  log.append("core", "app.launch", "");
  // Both missing parent directories are created with 0700 and the file with 0600.
  EXPECT_EQ(corvane::test::permission_bits(dir.path() / "data"), 0700u);
  EXPECT_EQ(corvane::test::permission_bits(dir.path() / "data" / "logs"), 0700u);
  EXPECT_EQ(corvane::test::permission_bits(file), 0600u);
}

TEST(DiagnosticLog, RotatesOnlyAFileLongerThan512000Bytes) {
  struct Case {
    std::size_t initial_size;
    bool rotates_on_first_line;
  };
  // The size is checked before each append. A file of exactly 512000 bytes takes one more line,
  // and only the next append rotates it; one byte more rotates on the first append.
  for (const Case c : {Case{512000, false}, Case{512001, true}}) {
    SCOPED_TRACE(c.initial_size);
    TempDir dir;
    const fs::path file = dir.path() / "app-events.log";
    const fs::path rotated = dir.path() / "app-events.log.1";
    const std::string filler(c.initial_size, 'x');
    write_file(file, filler);
    write_file(rotated, "older generation\n");

    DiagnosticLog log(fixed_clock());
    log.set_path(file);
    log.append("t", "first", "");
    if (c.rotates_on_first_line) {
      // Rotation overwrites the older ".1" with the current file and starts a new file that holds
      // only the new line.
      EXPECT_EQ(read_file(rotated), filler);
      EXPECT_EQ(read_lines(file).size(), 1u);
      EXPECT_TRUE(read_file(file).ends_with(" t first\n"));
    } else {
      EXPECT_EQ(read_file(rotated), "older generation\n");
      EXPECT_TRUE(read_file(file).starts_with(filler));
      EXPECT_TRUE(read_file(file).ends_with(" t first\n"));
      // Now past the limit: the next line rotates and starts the new file alone.
      const std::string before = read_file(file);
      log.append("t", "second", "");
      EXPECT_EQ(read_file(rotated), before);
      EXPECT_EQ(read_lines(file).size(), 1u);
      EXPECT_TRUE(read_file(file).ends_with(" t second\n"));
    }
  }
}

TEST(DiagnosticLog, WritersRotatingAtOnceLoseNoLine) {
  constexpr int kWriters = 4;
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    const fs::path file = dir.path() / "app-events.log";
    // All four writers find an over-limit file at once. ".1" holding just the filler and all four
    // lines landing in the new file show that exactly one rotation ran.
    const std::string filler(512001, 'x');
    write_file(file, filler);

    DiagnosticLog log(fixed_clock());
    log.set_path(file);
    std::barrier start(kWriters);
    std::vector<std::jthread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        start.arrive_and_wait();
        log.append("t", "writer" + std::to_string(w), "");
      });
    }
    // Clearing the vector joins each jthread before the files are read.
    writers.clear();  // joins

    EXPECT_EQ(read_file(dir.path() / "app-events.log.1"), filler);
    std::set<std::string> events;
    // The detail is empty, so the event name is the last space-separated field.
    for (const auto& line : read_lines(file)) events.insert(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(events, (std::set<std::string>{"writer0", "writer1", "writer2", "writer3"}));
  }
}

TEST(DiagnosticLog, ConcurrentWritersLeaveWholeLines) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 200;
  TempDir dir;
  const fs::path file = dir.path() / "app-events.log";
  DiagnosticLog log(fixed_clock());
  log.set_path(file);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLinesEach; ++i) {
          log.append("t", "thread" + std::to_string(t) + "-" + std::to_string(i), std::string(100, 'y'));
        }
      });
    }
  }
  // Each line must match in full, so any interleaved or torn write fails the regex.
  const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d t thread(\d+)-(\d+) y{100})");
  std::set<std::string> seen;
  for (const auto& line : read_lines(file)) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
    seen.insert(match[1].str() + "-" + match[2].str());
  }
  // 8 threads times 200 lines gives 1600 distinct events, each found once in the file.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLinesEach));
  // After 1600 lines the ring sits at its capacity.
  EXPECT_EQ(log.ring_snapshot().size(), kDiagnosticRingCapacity);
}

// The one test of the process-wide log: the functions other parts of the host call.
TEST(ProcessDiagnosticLog, KeepsEarlyLinesInTheRingAndWritesLaterOnesToTheFile) {
  TempDir dir;
  const fs::path file = dir.path() / "logs" / "app-events.log";
  EXPECT_FALSE(diagnostic_log_path().has_value());
  append_diagnostic_line("core", "before.path", "");
  // The process-wide log starts with no path, so the line before it goes to the ring only.
  set_diagnostic_log_path(file);
  EXPECT_EQ(diagnostic_log_path(), file);
  append_diagnostic_line("core", "app.launch", "corvane 0.2.18 \u00B7 linux x86_64");

  const auto lines = read_lines(file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" core app.launch corvane 0.2.18 \u00B7 linux x86_64")) << lines[0];
  const auto ring = diagnostic_ring_snapshot();
  ASSERT_GE(ring.size(), 2u);
  EXPECT_TRUE(ring[ring.size() - 2].ends_with(" core before.path"));
  // The file line and the newest ring entry are the same text, so both carry the redacted form.
  EXPECT_EQ(ring.back(), lines[0]);
}

}  // namespace
}  // namespace corvane::diag
