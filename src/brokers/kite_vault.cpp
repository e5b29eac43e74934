/*
 * Writes and restores the Kite vault entries of the portfolio scope. save_kite_session takes a
 * snapshot of the earlier values and writes the new ones inside a single vault transaction run
 * under registry.commit. rollback_kite_keys replays that snapshot in a later transaction of its
 * own. hold_previous_kite_token and rollback_failed_text support the same connect flow: the first
 * saves the replaced token as a cleanup record, the second composes the error text.
 */
#include "brokers/kite_vault.hpp"

#include <map>

#include "brokers/broker_records.hpp"
#include "secrets/inventory.hpp"
#include "secrets/transaction.hpp"
#include "text/concat.hpp"

namespace corvane::brokers {
namespace {

// Snapshot keys carry this prefix, so rollback receives full vault keys rather than bare names.
std::string portfolio_key(std::string_view name) { return text::concat("portfolio/", name); }

std::expected<std::optional<std::string>, std::string> read_portfolio(std::string_view name) {
  auto value = secrets::vault_read_secret(secrets::SecretScope::Portfolio, name);
  if (!value) return std::unexpected(value.error().display());
  return std::move(*value);
}

// What the entries hold now, read through the transaction's overlay.
std::expected<KiteSnapshot, std::string> take_snapshot(secrets::SecretStore& staged,
                                                      const std::vector<KiteEntry>& entries) {
  secrets::PortfolioEntries reading;
  for (const auto& entry : entries) reading.names.push_back(entry.name);
  reading.store = &staged;
  std::map<std::string, std::string, std::less<>> present;
  while (auto found = secrets::portfolio_entries_next(reading)) present.insert(std::move(*found));
  if (reading.error) return std::unexpected(*reading.error);
  KiteSnapshot snapshot;
  for (const auto& entry : entries) {
    const auto key = portfolio_key(entry.name);
    const auto held = present.find(key);
    // Pairs follow the order of `entries`; a name given twice gives two pairs with the same
    // earlier value, because the snapshot is taken before any write.
    snapshot.emplace_back(key, held == present.end() ? std::nullopt : std::optional<std::string>(held->second));
  }
  return snapshot;
}

}  // namespace

std::expected<KiteSnapshot, std::string> save_kite_session(BrokerAttemptRegistry& registry,
                                                          const BrokerAttempt& attempt,
                                                          const std::vector<KiteEntry>& entries,
                                                          const std::function<void()>& before_locks) {
  // Any unlock prompt of the keyring shows now; the transaction reports its own failures.
  (void)read_portfolio(kKiteApiKey);
  if (before_locks) before_locks();
  KiteSnapshot snapshot;
  // The snapshot is filled inside the transaction, so it shows exactly what the writes replaced;
  // it is returned only when the commit succeeds.
  auto saved = registry.commit(attempt, [&]() {
    return secrets::vault_transaction([&](secrets::SecretStore& staged) -> std::expected<void, std::string> {
      auto taken = take_snapshot(staged, entries);
      if (!taken) return std::unexpected(std::move(taken.error()));
      snapshot = std::move(*taken);
      for (const auto& entry : entries) {
        // The first failed write returns its error and stops the remaining writes.
        if (auto set = staged.set(portfolio_key(entry.name), entry.value); !set) return set;
      }
      return {};
    });
  });
  if (!saved) return std::unexpected(std::move(saved.error()));
  return snapshot;
}

std::expected<void, std::string> save_kite_app_keys(BrokerAttemptRegistry& registry, const BrokerAttempt& attempt,
                                                    std::string_view api_key,
                                                    const std::optional<std::string>& api_secret) {
  return registry.commit(attempt, [&]() {
    return secrets::vault_transaction([&](secrets::SecretStore& staged) -> std::expected<void, std::string> {
      if (auto set = staged.set(portfolio_key(kKiteApiKey), api_key); !set) return set;
      // When no secret is given, the stored secret is neither written nor removed.
      if (api_secret) return staged.set(portfolio_key(kKiteApiSecret), *api_secret);
      return {};
    });
  });
}

std::expected<void, std::string> rollback_kite_keys(const KiteSnapshot& snapshot) {
  return secrets::vault_transaction([&](secrets::SecretStore& staged) -> std::expected<void, std::string> {
    for (const auto& [key, previous] : snapshot) {
      // An entry that was absent before is deleted, so the vault goes back to having no such key.
      auto restored = previous ? staged.set(key, *previous) : staged.remove(key);
      if (!restored) return restored;
    }
    return {};
  });
}

std::expected<void, std::string> hold_previous_kite_token(std::string_view new_access_token) {
  auto stored = read_portfolio(kKiteAccessToken);
  if (!stored) return std::unexpected(std::move(stored.error()));
  // With no stored token, or with one equal to the new token, there is nothing to record.
  if (!*stored || **stored == new_access_token) return {};
  auto key = read_portfolio(kKiteApiKey);
  if (!key) return std::unexpected(std::move(key.error()));
  // A missing API key is recorded as an empty string, so the record still keeps the old token.
  return save_zerodha_cleanup_record(key->value_or(""), **stored);
}

std::string rollback_failed_text(std::string_view failure, std::string_view rollback_error) {
  // Most failure texts are sentences already; their own full stop ends them.
  if (failure.ends_with('.')) failure.remove_suffix(1);
  return text::concat(failure, ". Kite login could not be rolled back (", rollback_error,
                      "); unlock credential recovery before reconnecting.");
}

}  // namespace corvane::brokers
