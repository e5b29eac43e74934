/*
 * Decides which Zerodha account id a Kite login must match. resolve_expected_kite_account picks
 * the id to demand before login, from the vault pin or else the caller's value. check_kite_pin
 * compares the logged-in user id afterwards and reports whether the pin should be written now.
 */
#include "brokers/kite_account.hpp"

#include "secrets/transaction.hpp"
#include "text/white_space.hpp"

namespace corvane::brokers {
namespace {

constexpr std::size_t kMaxAccountIdBytes = 80;

// The check is byte-wise ASCII, so a space or any byte of a multi-byte UTF-8 character fails. For
// example "AB-12_x" passes and "AB 12" fails; 81 allowed bytes also fail.
bool account_id_shape(std::string_view id) {
  if (id.empty() || id.size() > kMaxAccountIdBytes) return false;
  for (const char c : id) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                         c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::string_view trimmed(const std::optional<std::string>& value) {
  return value ? text::trim_white_space(*value) : std::string_view();
}

}  // namespace

std::expected<std::string, std::string> resolve_expected_kite_account(const std::optional<std::string>& expected) {
  auto pin = secrets::vault_read_secret(secrets::SecretScope::Portfolio, "ZERODHA_KITE_PINNED_USER_ID");
  if (!pin) return std::unexpected(pin.error().display());
  // An absent pin and a pin of only white space both give an empty view, so the caller's value is
  // used instead. The view points into pin, which lives until the return copies it.
  std::string_view candidate = trimmed(*pin);
  if (candidate.empty()) candidate = trimmed(expected);
  if (candidate.empty()) return std::unexpected(std::string(kExpectedAccountRequired));
  if (!account_id_shape(candidate)) return std::unexpected(std::string(kInvalidAccountId));
  return std::string(candidate);
}

KitePinCheck check_kite_pin(const std::optional<std::string>& pinned, const std::optional<std::string>& expected,
                            std::string_view user_id) {
  const std::string_view pin = trimmed(pinned);
  if (!pin.empty()) {
    // An existing pin is never rewritten, so pin_now stays false even on a match.
    if (pin == user_id) return {KitePinCheck::Verdict::Match, false, {}};
    return {KitePinCheck::Verdict::Mismatch, false, std::string(pin)};
  }
  const std::string_view wanted = trimmed(expected);
  if (!wanted.empty()) {
    // Only this path sets pin_now: there is no stored pin and the expected id matched.
    if (wanted == user_id) return {KitePinCheck::Verdict::Match, true, {}};
    return {KitePinCheck::Verdict::Mismatch, false, std::string(wanted)};
  }
  // With neither a pin nor an expected id the result is NothingToCompare, pin_now false and no
  // expected text.
  return {};
}

}  // namespace corvane::brokers
