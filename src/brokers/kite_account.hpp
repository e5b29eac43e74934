#pragma once
// The Zerodha account a Kite login must end in: the account this computer is
// pinned to, or on a first connect the one the user named. A pin of blanks
// counts as no pin.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::brokers {

inline constexpr std::string_view kExpectedAccountRequired = "Enter the expected Zerodha account ID before connecting.";
inline constexpr std::string_view kInvalidAccountId = "Enter a valid Zerodha account ID.";

// The trimmed stored pin when there is one, else the trimmed expectedUserId;
// 1 to 80 ASCII letters, digits, "_" and "-". Reads the vault (blocking).
std::expected<std::string, std::string> resolve_expected_kite_account(const std::optional<std::string>& expected);

struct KitePinCheck {
  enum class Verdict { Match, Mismatch, NothingToCompare };
  Verdict verdict = Verdict::NothingToCompare;
  bool pin_now = false;   // a match against the expected id: the pin is written with the session
  std::string expected;   // a mismatch: the id that was expected
};

// The stored pin (trimmed) wins; else the expected id (trimmed); compared byte for byte.
KitePinCheck check_kite_pin(const std::optional<std::string>& pinned, const std::optional<std::string>& expected,
                            std::string_view user_id);

}  // namespace corvane::brokers
