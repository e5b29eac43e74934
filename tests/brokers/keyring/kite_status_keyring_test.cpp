// The Kite session status read from the real keyring: each entry as another
// program stored it, the pending cleanup (marker or flag) overriding a stored
// session, and an injected clock around the 06:00 IST boundary.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "brokers/kite_status.hpp"
#include "support/keyring_fixture.hpp"
#include "support/keyring_raw.hpp"
#include "support/temp_dir.hpp"

namespace corvane::brokers {
namespace {

// The service every session entry below is stored under, written raw as another program would
// store it.
constexpr std::string_view kService = "Corvane";
// Sunday 2026-12-13, 00:30:00 UTC = 06:00:00 IST.
constexpr std::int64_t kSundayReset = 1797121800;

// Each member left empty means that entry is not written at all; an empty string is written as an
// empty value, which several cases treat differently from absence.
struct Stored {
  std::optional<std::string> token;
  std::optional<std::string> issued_at;
  std::optional<std::string> pin;
  std::optional<std::string> flag;
};

// Resets the keyring before writing, so each case sees only its own entries and none from the case
// before.
void seed(const Stored& stored) {
  test::PrivateKeyring::current().reset();
  const auto put = [](std::string_view key, const std::optional<std::string>& value) {
    if (value) test::raw_store(kService, key, *value);
  };
  put("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", stored.token);
  put("portfolio/ZERODHA_KITE_ISSUED_AT", stored.issued_at);
  put("portfolio/ZERODHA_KITE_PINNED_USER_ID", stored.pin);
  put("app/AUTH_ZERODHA_RETIRE_PENDING", stored.flag);
}

// A clock that always returns the given second, so freshness and the displayed expiry depend only
// on the case.
KiteClock at(std::int64_t now) {
  return [now] { return now; };
}

TEST(KiteStatusInTheKeyring, StoredEntriesAndTheClockGiveEachMember) {
  const std::string issued = std::to_string(kSundayReset);
  struct Case {
    const char* name;
    Stored stored;
    std::int64_t now;
    nlohmann::json expected;
  };
  // Builds the expected JSON with every member named, so a case lists its five values in a fixed
  // order.
  const auto status = [](bool connected, bool fresh, bool pending, bool pinned, const char* display) {
    return nlohmann::json{{"connected", connected},
                          {"fresh", fresh},
                          {"cleanup_pending", pending},
                          {"pinned", pinned},
                          {"expires_display", display}};
  };
  // Freshness flips at the reset: one second before it a token issued at the previous reset (86400
  // s earlier) is fresh and expiry shows Sun, at the reset it is stale and Mon shows; the issue
  // time parses only as plain integer text, where a leading + is accepted but a space or ".0" is
  // not.
  const std::vector<Case> cases = {
      {"nothing stored", {}, kSundayReset, status(false, false, false, false, "Mon 06:00 IST")},
      {"issued exactly at the reset", {"T", issued, "AB1234", {}}, kSundayReset,
       status(true, true, false, true, "Mon 06:00 IST")},
      {"00:29:59 UTC: the reset is yesterday's, so the previous reset is still fresh",
       {"T", std::to_string(kSundayReset - 86400), "AB1234", {}}, kSundayReset - 1,
       status(true, true, false, true, "Sun 06:00 IST")},
      {"00:30:00 UTC: the same token is no longer fresh", {"T", std::to_string(kSundayReset - 86400), {}, {}},
       kSundayReset, status(true, false, false, false, "Mon 06:00 IST")},
      {"a leading + parses", {"T", "+" + issued, {}, {}}, kSundayReset + 60,
       status(true, true, false, false, "Mon 06:00 IST")},
      {"a leading space does not", {"T", " " + issued, {}, {}}, kSundayReset + 60,
       status(true, false, false, false, "Mon 06:00 IST")},
      {"a decimal point does not", {"T", issued + ".0", {}, {}}, kSundayReset + 60,
       status(true, false, false, false, "Mon 06:00 IST")},
      {"an empty issue time (clock before 1970)", {"T", "", {}, {}}, kSundayReset,
       status(true, false, false, false, "Mon 06:00 IST")},
      {"an empty token is not connected, yet fresh", {"", issued, {}, {}}, kSundayReset + 60,
       status(false, true, false, false, "Mon 06:00 IST")},
      {"no token, fresh issue time", {{}, issued, {}, {}}, kSundayReset + 60,
       status(false, true, false, false, "Mon 06:00 IST")},
      {"an empty pin still counts as pinned", {{}, {}, "", {}}, kSundayReset - 5400,
       status(false, false, false, true, "Sun 06:00 IST")},
      {"the cleanup flag overrides a fresh session", {"T", issued, "AB1234", "1"}, kSundayReset + 60,
       status(false, false, true, true, "Mon 06:00 IST")},
  };
  for (const auto& c : cases) {
    seed(c.stored);
    // No data directory is passed, so no cleanup marker is looked for; pending here comes from the
    // keyring flag alone.
    const auto answer = read_kite_status(std::nullopt, at(c.now));
    ASSERT_TRUE(answer.has_value()) << c.name << ": " << answer.error();
    // Compares the JSON form, so member names and the expiry text are checked as well as the
    // booleans.
    EXPECT_EQ(kite_status_json(*answer), c.expected) << c.name;
  }
}

TEST(KiteStatusInTheKeyring, TheCleanupMarkerInTheDataDirectoryCountsAsPending) {
  seed({"T", std::to_string(kSundayReset), "AB1234", {}});
  test::TempDir data;
  // A new temporary directory holds no marker yet, so the seeded session reads as connected and
  // fresh.
  const auto without = read_kite_status(data.path(), at(kSundayReset));
  ASSERT_TRUE(without.has_value()) << without.error();
  EXPECT_TRUE(without->connected);
  EXPECT_TRUE(without->fresh);
  EXPECT_FALSE(without->cleanup_pending);

  // The same stored session with the marker present reads as not connected and not fresh, while
  // the pin still counts.
  std::ofstream(data.path() / ".zerodha-cleanup-pending") << "account-cleanup-pending-v1\n";
  const auto with = read_kite_status(data.path(), at(kSundayReset));
  ASSERT_TRUE(with.has_value()) << with.error();
  EXPECT_FALSE(with->connected);
  EXPECT_FALSE(with->fresh);
  EXPECT_TRUE(with->cleanup_pending);
  EXPECT_TRUE(with->pinned);
}

TEST(KiteStatusInTheKeyring, ABrokenMarkerIsTheAnswersError) {
  seed({"T", std::to_string(kSundayReset), {}, {}});
  test::TempDir data;
  // A directory at the marker's path fails the whole read instead of being taken as absent or
  // present.
  std::filesystem::create_directory(data.path() / ".zerodha-cleanup-pending");
  const auto answer = read_kite_status(data.path(), at(kSundayReset));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "Account cleanup marker is not a regular file.");
}

}  // namespace
}  // namespace corvane::brokers
