#pragma once
// Broker credential records: entries of the broker service of the credential
// store, each a compact JSON object. Connection records are named by the
// core's 32-hex-digit connection id; pending-revocation records hold a Kite
// session whose revocation was not confirmed, named "pending-revocation-" and
// the SHA-256 of "api_key:access_token". They are written outside the vault
// lock and outside vault transactions, and every write replaces the entry.
// All calls here block on the keyring: run them on the blocking pool.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "brokers/attempt_registry.hpp"
#include "secrets/vault_backend.hpp"

namespace corvane::brokers {

inline constexpr std::string_view kPendingRevocationPrefix = "pending-revocation-";
// Values and keys of a credentials object hold at most this many bytes.
inline constexpr std::size_t kMaxCredentialValueBytes = 16384;

// Exactly 32 ASCII hex digits of either case.
bool is_connection_id(std::string_view name);
// "pending-revocation-" (lower case) and exactly 64 hex digits of either case.
bool is_pending_revocation_name(std::string_view name);

// The entry of a connection record (only opened, not read).
std::expected<secrets::CredentialAddress, std::string> read_broker_record(std::string_view connection_id);

// Writes the record's compact JSON text under the commit rule of the attempt.
std::expected<void, std::string> save_broker_record(BrokerAttemptRegistry& registry, const BrokerAttempt& attempt,
                                                    const secrets::CredentialAddress& entry,
                                                    const nlohmann::json& record);

// Keeps an unconfirmed Kite session for the cleanup; an empty token writes nothing.
std::expected<void, std::string> save_zerodha_cleanup_record(std::string_view api_key, std::string_view access_token);

// The name a pending-revocation record of this pair is stored under.
std::string pending_revocation_name(std::string_view api_key, std::string_view access_token);

// The check every credentials object passes before it is handed off: an object
// of one to nine known keys with string values of at most 16384 bytes, none
// holding NUL, LF or CR.
std::expected<void, std::string> validate_credential_file(const nlohmann::json& credentials);

}  // namespace corvane::brokers
