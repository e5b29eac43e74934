/*
 * Converts Unix seconds into the boundaries of the Kite trading day and reads stored issue times.
 * Both boundary functions shift `now` into IST with kIstOffset and cut it to a day with
 * floor_to_day. kite_session_reset returns a real Unix instant, while kite_expiry_display builds
 * an IST wall-clock value that it only formats. No state is shared; the caller passes in `now`.
 */
#include "brokers/kite_session_clock.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace corvane::brokers {
namespace {

constexpr std::int64_t kIstOffset = 19800;
constexpr std::int64_t kDay = 86400;
// 06:00 IST is 00:30 UTC.
constexpr std::int64_t kResetUtc = 1800;
constexpr std::int64_t kResetIst = 21600;

// Rounds toward negative infinity, so -1 gives -86400 where plain division would give 0.
std::int64_t floor_to_day(std::int64_t seconds) {
  std::int64_t days = seconds / kDay;
  if (seconds % kDay < 0) --days;
  return days * kDay;
}

}  // namespace

std::int64_t kite_wall_clock_seconds() {
  const auto since = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return since.count() < 0 ? 0 : since.count();
}

std::int64_t kite_session_reset(std::int64_t now) {
  // Adding kResetUtc to the UTC midnight of the current IST date gives that date's 06:00 IST; when
  // that instant is still ahead (for example at 05:40 IST), the result is the one a day earlier.
  const std::int64_t today = floor_to_day(now + kIstOffset) + kResetUtc;
  return today <= now ? today : today - kDay;
}

std::string kite_expiry_display(std::int64_t now) {
  const std::int64_t day_start = floor_to_day(now + kIstOffset);
  // next stays in IST-shifted seconds so that the weekday and hour below read as IST; at Unix
  // 90000 (06:30 IST on day 1), 88200 has already passed, so next is 194400: day 2, "Sat", 06:00.
  const std::int64_t next = now >= day_start + kResetUtc ? day_start + kDay + kResetIst : day_start + kResetIst;
  // 1970-01-01 was a Thursday.
  static constexpr std::array<const char*, 7> kWeekdays = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  const std::int64_t days = floor_to_day(next) / kDay;
  // The +7 keeps the index in 0..6 for days before the epoch, where % gives a negative remainder.
  const std::int64_t weekday = ((days % 7) + 7) % 7;
  const std::int64_t in_day = next - floor_to_day(next);
  char text[32];
  std::snprintf(text, sizeof text, "%s %02d:%02d IST", kWeekdays[static_cast<std::size_t>(weekday)],
                static_cast<int>(in_day / 3600), static_cast<int>((in_day % 3600) / 60));
  return text;
}

std::optional<std::int64_t> parse_kite_issued_at(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // from_chars takes a "-" but not a "+".
  const std::string_view number = text.front() == '+' ? digits : text;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

}  // namespace corvane::brokers
