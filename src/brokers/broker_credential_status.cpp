/*
 * Counts broker credentials with one keyring listing and three vault reads; any read error fails
 * the whole count. Names go into sets, so a duplicate name is counted once. For example, two
 * connection ids, one pending record and only the Kite API secret stored give {3, 1}.
 */
#include "brokers/broker_credential_status.hpp"

#include <set>

#include "brokers/broker_records.hpp"
#include "secrets/inventory.hpp"
#include "secrets/transaction.hpp"
#include "secrets/vault.hpp"

namespace corvane::brokers {

std::expected<BrokerCredentialCounts, std::string> count_broker_credentials() {
  auto service = secrets::broker_vault_service();
  if (!service) return std::unexpected(service.error());
  auto listed = secrets::enumerate_vault_inventory(*service);
  if (!listed) return std::unexpected(listed.error());
  std::set<std::string> connections;
  std::set<std::string> cleanup_records;
  for (const auto& entry : *listed) {
    if (is_connection_id(entry.key)) connections.insert(entry.key);
    if (entry.key.starts_with(kPendingRevocationPrefix)) cleanup_records.insert(entry.key);
  }
  bool kite_held = false;
  // The Kite keys add at most one connection, however many of the three are stored.
  for (const auto* key : {"portfolio/PORTFOLIO_KITE_API_KEY", "portfolio/PORTFOLIO_KITE_ACCESS_TOKEN",
                          "portfolio/ZERODHA_KITE_API_SECRET"}) {
    auto value = secrets::vault_get_locked(key);
    if (!value) return std::unexpected(value.error());
    kite_held = kite_held || value->has_value();
  }
  return BrokerCredentialCounts{connections.size() + (kite_held ? 1 : 0), cleanup_records.size()};
}

}  // namespace corvane::brokers
