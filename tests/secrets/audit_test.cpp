// audit.log: one whole line per event, written only once the setup hook has
// recorded the logs directory; every event also reaches the diagnostic log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "app/audit_dir.hpp"
#include "diag/diagnostic_log.hpp"
#include "memory_vault.hpp"
#include "secrets/audit.hpp"
#include "secrets/plugin_keys.hpp"
#include "support/temp_dir.hpp"

namespace corvane::secrets {
namespace {

// Reading stops at end of file or on failure, so a missing file gives an empty vector. getline
// drops each trailing newline, which is why the patterns below have no "\n".
std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Searches for a substring across a snapshot of the diagnostic ring, so a match anywhere inside a
// line counts, e.g. "auth signin" within a longer ring line.
bool ring_has(const std::string& text) {
  for (const auto& line : diag::diagnostic_ring_snapshot()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

mode_t mode_of(const std::filesystem::path& path) {
  // Value-initialised so that a failed stat leaves zeros. The mask then yields 0, which fails the
  // mode comparisons instead of reading garbage.
  struct stat info {};
  stat(path.c_str(), &info);
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so a
  // private regular file compares equal to 0600.
  return info.st_mode & 07777;
}

TEST(AuditEvents, Categories) {
  const std::pair<const char*, const char*> cases[] = {
      {"signin", "auth"}, {"signout", "auth"}, {"session_store_failed", "auth"}, {"session_expired", "auth"},
      {"account-delete", "auth"}, {"swift_session_imported", "auth"}, {"acceptance_session_seeded", "key"},
      {"kite_login", "key"}, {"plugin_key_set", "key"}, {"config_saved", "key"}, {"rehydrated", "key"},
  };
  // Streaming the event name makes a failing row identify itself.
  for (const auto& [event, category] : cases) EXPECT_EQ(audit_category(event), category) << event;
}

TEST(AuditEvents, LineForm) {
  EXPECT_EQ(audit_line(1700000000, "plugin_key_set", "news"), "ts=1700000000 plugin_key_set news\n");
  // An empty detail still leaves the separating space before the newline.
  EXPECT_EQ(audit_line(0, "signout", ""), "ts=0 signout \n");
}

// The audit directory is write-once for the process: each of these runs in a fresh one.
class AuditLog : public testing::Test {
 protected:
  // With the threadsafe style, the test binary runs again for each death-test child. So every
  // EXPECT_EXIT body starts in a process with no logs directory recorded yet.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(AuditLog, NothingReachesAFileBeforeTheDirectoryIsRecorded) {
  test::TempDir dir;
  const auto logs = dir.path() / "data" / "logs";
  // The checks are folded into the exit status because only the child's exit code reaches the
  // parent; the empty pattern accepts any stderr. The early event must reach only the ring. After
  // recording, the file holds just the later signin line, so earlier events are not replayed, and
  // the nested data/logs directory is created with mode 0700.
  EXPECT_EXIT(
      {
        audit_event("plugin_key_set", "early");
        const bool early_ok = !std::filesystem::exists(logs) && ring_has("key plugin_key_set early");
        record_data_logs_dir(logs);
        audit_event("signin", "me@example.test");
        const auto lines = read_lines(logs / "audit.log");
        const bool late_ok = lines.size() == 1 &&
                             std::regex_match(lines[0], std::regex("ts=[0-9]+ signin me@example\\.test")) &&
                             ring_has("auth signin") && mode_of(logs / "audit.log") == 0600 && mode_of(logs) == 0700;
        std::exit(early_ok && late_ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(AuditLog, PluginKeyChangesAreAuditedAfterTheirCommit) {
  test::TempDir dir;
  // The set and the delete of "news" each add one line, in that order. The refused name "Bad" adds
  // none, so exactly two lines are expected.
  EXPECT_EXIT(
      {
        test::MemoryVault vault;
        record_data_logs_dir(dir.path());
        const bool saved = plugin_key_set("news", "k").has_value() && plugin_key_delete("news").has_value();
        const bool refused = !plugin_key_set("Bad", "k").has_value();
        const auto lines = read_lines(dir.path() / "audit.log");
        const bool ok = saved && refused && lines.size() == 2 &&
                        std::regex_match(lines[0], std::regex("ts=[0-9]+ plugin_key_set news")) &&
                        std::regex_match(lines[1], std::regex("ts=[0-9]+ plugin_key_delete news"));
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(AuditLog, ConcurrentEventsLeaveOnlyWholeLines) {
  test::TempDir dir;
  // Eight threads of 500 events give 4000 lines. Every line must match the whole pattern and all
  // 4000 details must be distinct, so a torn, merged, lost or doubled line fails.
  EXPECT_EXIT(
      {
        record_data_logs_dir(dir.path());
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
          threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) audit_event("config_saved", "thread-" + std::to_string(t) + "-event-" + std::to_string(i));
          });
        }
        for (auto& thread : threads) thread.join();
        const auto lines = read_lines(dir.path() / "audit.log");
        std::set<std::string> details;
        bool whole = lines.size() == 4000;
        const std::regex form("ts=[0-9]+ config_saved (thread-[0-7]-event-[0-9]+)");
        for (const auto& line : lines) {
          std::smatch match;
          // Once whole is false, match is not read, since match[1] is valid only after a
          // successful match.
          whole = whole && std::regex_match(line, match, form);
          if (whole) details.insert(match[1]);
        }
        std::exit(whole && details.size() == 4000 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace corvane::secrets
