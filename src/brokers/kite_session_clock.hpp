#pragma once
// The Kite trading day: an access token counts as valid from 06:00 India
// Standard Time (UTC + 19800 s, no daylight saving, so 00:30 UTC) until the
// next 06:00 IST. Times are whole Unix seconds; callers pass the clock in.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::brokers {

using KiteClock = std::function<std::int64_t()>;

// system_clock in whole seconds; 0 when the clock is before 1970.
std::int64_t kite_wall_clock_seconds();

// The most recent 06:00 IST at or before `now`.
std::int64_t kite_session_reset(std::int64_t now);

// The next 06:00 IST strictly after `now`, as "Sun 06:00 IST".
std::string kite_expiry_display(std::int64_t now);

// A stored issue time: an optional "+" or "-" and one or more ASCII digits,
// nothing else, within a signed 64-bit value.
std::optional<std::int64_t> parse_kite_issued_at(std::string_view text);

}  // namespace corvane::brokers
