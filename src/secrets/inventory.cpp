/*
 * Reads many vault entries in one pass. Both enumerators hand a raw keyring listing to
 * service_entries, which keeps only targets ending in "." plus the service, compared with ASCII
 * case folded. Each kept target's suffix is cut off to form the key, and one bad secret fails the
 * whole listing. secret_status_rows takes the vault lock and recovers any pending transaction
 * before it reads each name's value and pause marker; push_secret_status_line reduces one such row
 * to a text line. portfolio_entries_next is a cursor that a caller calls repeatedly over one
 * PortfolioEntries state.
 */
#include "text/concat.hpp"
#include "secrets/inventory.hpp"


#include "secrets/transaction.hpp"
#include "secrets/vault.hpp"
#include "secrets/vault_backend.hpp"
#include "secrets/vault_lock.hpp"
#include "text/utf16_length.hpp"
#include "text/utf8.hpp"

namespace corvane::secrets {
namespace {

// Only A to Z change, and bytes of multi-byte UTF-8 pass through untouched, so the lowered text
// keeps the original's byte length; service_entries relies on this when it cuts the suffix off the
// unlowered target.
std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// A target with no UTF-16 length, or one longer than 32767 units, is skipped by service_entries
// rather than failing the listing.
bool readable_target(const std::string& target) {
  const auto units = text::utf16_length(target);
  return units && *units <= 32767;
}

// The listed items whose target ends in "." and the service, whatever its case.
std::expected<std::vector<InventoryEntry>, std::string> service_entries(
    std::expected<std::vector<ListedCredential>, VaultError> listed, std::string_view service) {
  // The VaultError detail is dropped for one fixed text, and the bound is checked on the whole
  // listing before filtering, so 100001 items of other services still fail.
  if (!listed) return std::unexpected(std::string(kInventoryFailedText));
  if (listed->size() > kInventoryBound) return std::unexpected(std::string(kInventoryBoundText));
  const std::string suffix = ascii_lower(text::concat(".", service));
  std::vector<InventoryEntry> entries;
  for (auto& item : *listed) {
    if (!readable_target(item.target)) continue;
    if (!ascii_lower(item.target).ends_with(suffix)) continue;
    const auto& secret = item.secret;
    // One matching item with no secret, more than 65536 bytes or invalid UTF-8 fails the entire
    // enumeration, not just that item.
    if (!secret || secret->size() > kInventorySecretLimit || !text::is_valid_utf8(*secret)) {
      return std::unexpected(std::string(kInventoryUnreadableText));
    }
    // Target "Alpha.Broker" with service "broker": the suffix ".broker" is 7 bytes, so the key is
    // "Alpha" in its own case; a target equal to ".Broker" gives an empty key.
    std::string key = item.target.substr(0, item.target.size() - suffix.size());
    entries.push_back(InventoryEntry{std::move(key), std::move(*item.secret), std::move(item.target)});
  }
  return entries;
}

}  // namespace

std::expected<std::vector<InventoryEntry>, std::string> enumerate_vault_inventory(std::string_view service) {
  return service_entries(vault_backend()->list(), service);
}

std::expected<std::vector<InventoryEntry>, std::string> enumerate_service_items(std::string_view service) {
  return service_entries(vault_backend()->list_service(service), service);
}

// Every name is checked against the catalogue before the lock is taken, so the first unaccepted
// name fails the call without touching the vault.
std::expected<nlohmann::json, VaultError> secret_status_rows(SecretScope scope,
                                                             const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (!catalogue_row(scope, name)) return std::unexpected(VaultError::message(not_accepted_name_text(scope, name)));
  }
  auto lock = acquire_vault_lock();
  if (!lock) return std::unexpected(VaultError::operation(lock.error()));
  // Recovery runs under the same lock before any read, so the reads see the vault as it stands
  // after any interrupted transaction has been resolved.
  if (auto recovered = recover_vault_transaction(*lock); !recovered) {
    return std::unexpected(VaultError::operation(recovered.error()));
  }
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& name : names) {
    const std::string key = secret_key(scope, name);
    auto value = vault_get(key);
    if (!value) return std::unexpected(VaultError::operation(value.error()));
    auto marker = vault_get(pause_marker_key(key));
    if (!marker) return std::unexpected(VaultError::operation(marker.error()));
    // A present pause marker means disabled; its value is never read.
    rows.push_back(nlohmann::json{{"enabled", !marker->has_value()}, {"name", name}, {"present", value->has_value()}});
  }
  return nlohmann::json{{"scope", scope_name(scope)}, {"secrets", std::move(rows)}};
}

void push_secret_status_line(std::vector<std::string>& lines, std::string_view label, SecretScope scope,
                             std::string_view name) {
  // Any error, a missing row or an absent value all yield "no"; a row without "enabled" counts as
  // on.
  std::string_view status = "no";
  auto rows = secret_status_rows(scope, {std::string(name)});
  if (rows) {
    const auto secrets = rows->find("secrets");
    if (secrets != rows->end() && secrets->is_array() && !secrets->empty()) {
      const auto& first = (*secrets)[0];
      if (first.value("present", false) == true) status = first.value("enabled", true) == false ? "yes(off)" : "yes(on)";
    }
  }
  lines.push_back(text::concat(label, " ", status));
}

// Absent names are skipped inside the loop, and the yielded key keeps its "portfolio/" prefix. On
// a read error, next jumps to the end so later calls return nothing at once; after a nullopt the
// caller must check error to tell the end from a failure.
std::optional<std::pair<std::string, std::string>> portfolio_entries_next(PortfolioEntries& state) {
  while (state.next < state.names.size()) {
    const std::string key = text::concat("portfolio/", state.names[state.next++]);
    auto value = state.store->get(key);
    if (!value) {
      state.error = value.error();
      state.next = state.names.size();
      return std::nullopt;
    }
    if (*value) return std::make_pair(key, std::move(**value));
  }
  return std::nullopt;
}

}  // namespace corvane::secrets
