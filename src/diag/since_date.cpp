// "Connected since" dates: Unix seconds shown as "14 Nov 2023" in UTC.
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>

#include "diag/redact.hpp"

namespace corvane::diag {
namespace {

constexpr std::string_view kNoDate = "\u2014";

// Fixed English names: the user's locale never changes a support text.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
constexpr std::int64_t kFirstSecond = -62135596800;
constexpr std::int64_t kLastSecond = 253402300799;

std::optional<std::int64_t> parse_seconds(std::string_view text) {
  // One sign at most; from_chars itself takes a "-" but no "+".
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string pad_year(int year) {
  std::string digits = std::to_string(year);
  return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

}  // namespace

std::string format_since_date(std::string_view unix_seconds) {
  const auto seconds = parse_seconds(unix_seconds);
  if (!seconds || *seconds < kFirstSecond || *seconds > kLastSecond) return std::string(kNoDate);

  using namespace std::chrono;
  const sys_seconds instant{std::chrono::seconds{*seconds}};
  const year_month_day date{floor<days>(instant)};
  return std::to_string(static_cast<unsigned>(date.day())) + " " +
         std::string(kMonths[static_cast<unsigned>(date.month()) - 1]) + " " + pad_year(static_cast<int>(date.year()));
}

}  // namespace corvane::diag
