#pragma once
// Readers of many vault entries at once: the listings of a service's
// credentials straight from the keyring, the status rows of named credentials,
// and the reading of a list of portfolio credentials through any store.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "secrets/scopes.hpp"
#include "secrets/secret_store.hpp"
#include "secrets/vault_error.hpp"

namespace corvane::secrets {

inline constexpr std::size_t kInventoryBound = 100000;
inline constexpr std::size_t kInventorySecretLimit = 65536;
inline constexpr std::string_view kInventoryFailedText = "System keyring could not enumerate broker records.";
// No cause on this platform leaves a count without the records; kept for the callers that name it.
inline constexpr std::string_view kInventoryUnavailableText = "Credential inventory is unavailable.";
inline constexpr std::string_view kInventoryBoundText = "Credential inventory exceeds its safety bound.";
inline constexpr std::string_view kInventoryUnreadableText = "A broker credential is unreadable.";

struct InventoryEntry {
  std::string key;     // the target without "." and the service, in the target's own case
  std::string value;
  std::string target;  // the item's own target, by which it is deleted
};

// Every credential of the service (its suffix compared without ASCII case), in
// the keyring's order. Takes no vault lock.
std::expected<std::vector<InventoryEntry>, std::string> enumerate_vault_inventory(std::string_view service);

// The same for the items stored under exactly this service, found by the
// keyring itself without listing the rest of the vault. Items of another
// service whose target merely ends in this one's name (in any case) are not
// among them. Takes no vault lock.
std::expected<std::vector<InventoryEntry>, std::string> enumerate_service_items(std::string_view service);

// {"scope", "secrets": [{"enabled", "name", "present"}...]} for names of the
// scope's catalogue, read under the vault lock after recovery.
std::expected<nlohmann::json, VaultError> secret_status_rows(SecretScope scope,
                                                             const std::vector<std::string>& names);

// Appends "<label> yes(on)", "<label> yes(off)" or "<label> no".
void push_secret_status_line(std::vector<std::string>& lines, std::string_view label, SecretScope scope,
                             std::string_view name);

// Reads "portfolio/<name>" for each remaining name through the store, yielding
// the present ones; a read error goes to `error` and ends the reading.
struct PortfolioEntries {
  std::vector<std::string> names;
  std::size_t next = 0;
  SecretStore* store = nullptr;
  std::optional<std::string> error;
};
std::optional<std::pair<std::string, std::string>> portfolio_entries_next(PortfolioEntries& state);

}  // namespace corvane::secrets
