#pragma once
// The Kite session in the product vault: five entries of the portfolio scope,
// written together in one vault transaction under the commit rule of the login
// attempt (registry lock first, then the vault lock), and put back from the
// snapshot that transaction took. All of it blocks on the keyring: run it on
// the blocking pool.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brokers/attempt_registry.hpp"

namespace corvane::brokers {

inline constexpr std::string_view kKiteApiKey = "PORTFOLIO_KITE_API_KEY";
inline constexpr std::string_view kKiteApiSecret = "ZERODHA_KITE_API_SECRET";
inline constexpr std::string_view kKiteAccessToken = "PORTFOLIO_KITE_ACCESS_TOKEN";
inline constexpr std::string_view kKiteIssuedAt = "ZERODHA_KITE_ISSUED_AT";
inline constexpr std::string_view kKitePinnedUserId = "ZERODHA_KITE_PINNED_USER_ID";

// One entry to write: its name in the portfolio scope and its value.
struct KiteEntry {
  std::string name;
  std::string value;
};

// Each written vault key with the value it held before, or nothing when it was
// absent, in the order of the write.
using KiteSnapshot = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The Kite save: the entries in one transaction, and the snapshot of what they
// replaced. It reads the API key once before taking any lock, so a keyring
// unlock prompt waits with no broker lock held; `before_locks` runs right after
// that read.
std::expected<KiteSnapshot, std::string> save_kite_session(BrokerAttemptRegistry& registry,
                                                          const BrokerAttempt& attempt,
                                                          const std::vector<KiteEntry>& entries,
                                                          const std::function<void()>& before_locks = {});

// The API key, and the secret when one was typed; nothing else changes.
std::expected<void, std::string> save_kite_app_keys(BrokerAttemptRegistry& registry, const BrokerAttempt& attempt,
                                                    std::string_view api_key,
                                                    const std::optional<std::string>& api_secret);

// Puts every snapshot entry back (a delete where it was absent) in one
// transaction. Takes no registry lock and ignores the cancel flag: it always runs.
std::expected<void, std::string> rollback_kite_keys(const KiteSnapshot& snapshot);

// The stored token, when there is one and it is not the new one, becomes a
// pending-revocation record with the stored key; it is not revoked here.
std::expected<void, std::string> hold_previous_kite_token(std::string_view new_access_token);

// "{F}. Kite login could not be rolled back ({B}); unlock credential recovery before reconnecting.",
// with F's own closing full stop not doubled.
std::string rollback_failed_text(std::string_view failure, std::string_view rollback_error);

}  // namespace corvane::brokers
