#pragma once
// The vault's store layer: which service a credential lives in, the limits a
// value must keep, and the raw get, set and delete of one vault key. These
// take no lock; code that changes the product service runs them under the
// vault lock (see transaction.hpp).
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "secrets/vault_backend.hpp"
#include "secrets/vault_error.hpp"

namespace corvane::secrets {

inline constexpr std::string_view kProductService = "Corvane";
inline constexpr std::string_view kBrokerService = "Corvane Broker Connections";
inline constexpr std::string_view kJournalKey = "host/credential-transaction-v1";
// A value holds at most 1280 UTF-16 code units (2560 bytes as UTF-16), a
// target name at most 32767.
inline constexpr std::size_t kMaxValueUnits = 1280;
inline constexpr std::size_t kMaxTargetUnits = 32767;

// The product service for this process: "Corvane", or its acceptance name;
// the acceptance refusal as a Message error. Decided anew on every call.
std::expected<std::string, VaultError> product_service();

// The broker records' service, or the acceptance refusal text.
std::expected<std::string, std::string> broker_vault_service();

// The credential (product service, key), or the refusal of the acceptance
// configuration.
std::expected<CredentialAddress, VaultError> vault_entry(std::string_view key);

// Store calls on one credential of any service. They refuse, before the store
// is called, a target over its limit or not UTF-8, an attribute holding a NUL,
// a value over its limit or not UTF-8; a stored value that is not UTF-8 reads
// as an error.
std::expected<std::optional<std::string>, VaultError> credential_get(const CredentialAddress& address);
std::expected<void, VaultError> credential_set(const CredentialAddress& address, std::string_view value);
std::expected<void, VaultError> credential_delete(const CredentialAddress& address);

// The product service's store by vault key; errors are display texts. A
// missing credential reads as absent and deletes successfully.
std::expected<std::optional<std::string>, std::string> vault_get(std::string_view key);
std::expected<void, std::string> vault_set(std::string_view key, std::string_view value);
std::expected<void, std::string> vault_delete(std::string_view key);

}  // namespace corvane::secrets
