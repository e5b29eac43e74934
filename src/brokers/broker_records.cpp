/*
 * Names, writes and checks broker credential records. Connection ids and pending-revocation names
 * are recognised by length and hex digits. Both writers serialise through compact_text, so a
 * non-UTF-8 value fails the write instead of storing altered text. The pending-revocation name is
 * derived from the SHA-256 of the key and token pair.
 */
#include "brokers/broker_records.hpp"

#include <algorithm>
#include <array>

#include "crypto/sha256.hpp"
#include "secrets/vault.hpp"

namespace corvane::brokers {
namespace {

constexpr std::string_view kInvalidConnection = "Invalid connection.";
constexpr std::string_view kSessionNotSaved = "Could not save the broker session.";
constexpr std::string_view kTokenWithoutKey = "A held Zerodha token has no API key.";
constexpr std::string_view kInvalidCleanupRecord = "Invalid cleanup record.";
constexpr std::string_view kCleanupNotSaved = "The broker cleanup record could not be saved.";
constexpr std::string_view kNotAnObject = "Expected a JSON object of credential fields.";
constexpr std::string_view kUnsupportedFields = "The credential file contains invalid or unsupported fields.";

// The only keys validate_credential_file accepts.
constexpr std::array<std::string_view, 9> kRecordKeys = {"api_key",   "api_secret",  "access_token",
                                                         "client_id", "app_id",      "local_ip",
                                                         "public_ip", "mac_address", "api_session"};

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool all_hex(std::string_view text) {
  for (char c : text) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

// Compact text, members in ascending byte order of their keys (the JSON
// library's objects keep that order); nothing when a text is not UTF-8.
std::optional<std::string> compact_text(const nlohmann::json& record) {
  try {
    // The strict handler throws on invalid UTF-8; the exception is caught here and becomes no
    // text.
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// For example, "0123456789abcdef0123456789ABCDEF" passes, while 31 or 33 digits, or a 'g', fail.
bool is_connection_id(std::string_view name) { return name.size() == 32 && all_hex(name); }

// The prefix is 19 characters, so a valid name is exactly 83 long.
bool is_pending_revocation_name(std::string_view name) {
  return name.size() == kPendingRevocationPrefix.size() + 64 && name.starts_with(kPendingRevocationPrefix) &&
         all_hex(name.substr(kPendingRevocationPrefix.size()));
}

// Only checks the id and builds the address; nothing is read from the store.
std::expected<secrets::CredentialAddress, std::string> read_broker_record(std::string_view connection_id) {
  if (!is_connection_id(connection_id)) return std::unexpected(std::string(kInvalidConnection));
  auto service = secrets::broker_vault_service();
  if (!service) return std::unexpected(service.error());
  return secrets::CredentialAddress{std::move(*service), std::string(connection_id)};
}

std::expected<void, std::string> save_broker_record(BrokerAttemptRegistry& registry, const BrokerAttempt& attempt,
                                                    const secrets::CredentialAddress& entry,
                                                    const nlohmann::json& record) {
  // The write is the lambda handed to registry.commit. A serialisation failure and a
  // credential_set failure both become kSessionNotSaved.
  return registry.commit(attempt, [&]() -> std::expected<void, std::string> {
    const auto text = compact_text(record);
    if (!text || !secrets::credential_set(entry, *text)) return std::unexpected(std::string(kSessionNotSaved));
    return {};
  });
}

std::string pending_revocation_name(std::string_view api_key, std::string_view access_token) {
  std::string joined(api_key);
  joined += ':';
  joined += access_token;
  return std::string(kPendingRevocationPrefix) + crypto::sha256_hex(joined);
}

std::expected<void, std::string> save_zerodha_cleanup_record(std::string_view api_key, std::string_view access_token) {
  // An empty token is checked first, so a missing API key is an error only when there is a token
  // to keep.
  if (access_token.empty()) return {};
  if (api_key.empty()) return std::unexpected(std::string(kTokenWithoutKey));
  const auto name = pending_revocation_name(api_key, access_token);
  // Compact text puts these keys in byte order: broker_id, cleanup_only, credentials, and inside
  // it access_token before api_key.
  nlohmann::json record = {{"broker_id", "zerodha"},
                           {"cleanup_only", true},
                           {"credentials", {{"access_token", access_token}, {"api_key", api_key}}}};
  // Confirms that the derived name has the 83-character form before anything is written.
  if (!is_pending_revocation_name(name)) return std::unexpected(std::string(kInvalidCleanupRecord));
  auto service = secrets::broker_vault_service();
  if (!service) return std::unexpected(service.error());
  const secrets::CredentialAddress entry{std::move(*service), name};
  const auto text = compact_text(record);
  if (!text || !secrets::credential_set(entry, *text)) return std::unexpected(std::string(kCleanupNotSaved));
  return {};
}

std::expected<void, std::string> validate_credential_file(const nlohmann::json& credentials) {
  if (!credentials.is_object()) return std::unexpected(std::string(kNotAnObject));
  // An empty object is refused with the unsupported-fields text, not the not-an-object text.
  if (credentials.empty()) return std::unexpected(std::string(kUnsupportedFields));
  for (const auto& [key, value] : credentials.items()) {
    const bool known = std::find(kRecordKeys.begin(), kRecordKeys.end(), key) != kRecordKeys.end();
    if (!known || !value.is_string()) return std::unexpected(std::string(kUnsupportedFields));
    const auto& text = value.get_ref<const std::string&>();
    // The explicit length of 3 keeps the NUL in the search set; built from a plain C string the
    // set would end at that NUL.
    if (text.size() > kMaxCredentialValueBytes || text.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos) {
      return std::unexpected(std::string(kUnsupportedFields));
    }
  }
  return {};
}

}  // namespace corvane::brokers
