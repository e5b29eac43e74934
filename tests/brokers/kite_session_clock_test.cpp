// The Kite trading day around its 06:00 IST boundary (00:30 UTC), the expiry
// text and the stored issue time's syntax.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "brokers/kite_session_clock.hpp"

namespace corvane::brokers {
namespace {

// Sunday 2026-12-13, 00:30:00 UTC = 06:00:00 IST.
constexpr std::int64_t kSundayReset = 1797121800;
// Seconds per day.
constexpr std::int64_t kDay = 86400;

// The reset is the latest 00:30 UTC at or before now. The display names the next reset. For
// example, at now=0 (00:00 UTC Thursday) the reset is 1800-86400, Wednesday 06:00 IST, and the
// text shows Thu.
TEST(KiteSessionClock, ResetAndExpiryAroundSixInTheMorningIst) {
  struct Case {
    const char* name;
    std::int64_t now;
    std::int64_t reset;
    const char* display;
  };
  // 84599 seconds after the reset is 23:59:59 UTC, still the same trading day.
  const std::vector<Case> cases = {
      {"05:59:59 IST Sunday", kSundayReset - 1, kSundayReset - kDay, "Sun 06:00 IST"},
      {"06:00:00 IST Sunday", kSundayReset, kSundayReset, "Mon 06:00 IST"},
      {"Saturday 23:00 UTC (04:30 IST Sunday)", kSundayReset - 5400, kSundayReset - kDay, "Sun 06:00 IST"},
      {"Saturday 18:29:59 UTC (23:59:59 IST)", kSundayReset - 6 * 3600 - 1, kSundayReset - kDay, "Sun 06:00 IST"},
      {"Saturday 18:30 UTC (midnight IST)", kSundayReset - 6 * 3600, kSundayReset - kDay, "Sun 06:00 IST"},
      {"Sunday 23:59:59 UTC", kSundayReset + 84599, kSundayReset, "Mon 06:00 IST"},
      {"1970-01-01 00:00 UTC, a Thursday at 05:30 IST", 0, 1800 - kDay, "Thu 06:00 IST"},
      {"1970-01-01 00:30 UTC", 1800, 1800, "Fri 06:00 IST"},
      {"a week later wraps the weekday", kSundayReset + 7 * kDay - 1, kSundayReset + 6 * kDay, "Sun 06:00 IST"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kite_session_reset(c.now), c.reset) << c.name;
    // Holds for every row: the reset never lies after now.
    EXPECT_LE(kite_session_reset(c.now), c.now) << c.name;
    EXPECT_EQ(kite_expiry_display(c.now), c.display) << c.name;
  }
}

TEST(KiteSessionClock, IssueTimeIsASignedDecimalAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  // Accepted: an optional single sign, ASCII digits only, leading zeros, and values within int64.
  // Rejected: whitespace, fractions, exponents, hex, non-ASCII digits and one past INT64_MAX.
  const std::vector<Case> cases = {
      {"1797121800", 1797121800},
      {"+1797121800", 1797121800},
      {"-5", -5},
      {"0", 0},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"++5", std::nullopt},
      {" 1797121800", std::nullopt},
      {"1797121800 ", std::nullopt},
      {"1797121800.0", std::nullopt},
      {"1e9", std::nullopt},
      {"0x10", std::nullopt},
      {"\xD9\xA1", std::nullopt},  // ARABIC-INDIC DIGIT ONE
  };
  for (const auto& c : cases) EXPECT_EQ(parse_kite_issued_at(c.text), c.value) << '"' << c.text << '"';
}

TEST(KiteSessionClock, TheWallClockIsWholeSecondsSinceTheEpoch) {
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const auto now = kite_wall_clock_seconds();
  EXPECT_GE(now, before);
  // Two seconds of slack cover the time between the two readings and truncation to whole seconds.
  EXPECT_LE(now, before + 2);
}

}  // namespace
}  // namespace corvane::brokers
