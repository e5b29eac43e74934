#pragma once
// How many broker credentials the host keeps: connection records (plus one for
// the Kite keys of the vault) and pending-revocation records.
#include <cstddef>
#include <expected>
#include <string>

namespace corvane::brokers {

struct BrokerCredentialCounts {
  std::size_t connections = 0;
  std::size_t cleanup_records = 0;
};

// Distinct names of 32 hex digits, plus one when any of the Kite API key,
// access token or API secret is stored; distinct names beginning
// "pending-revocation-". Blocks on the keyring.
std::expected<BrokerCredentialCounts, std::string> count_broker_credentials();

}  // namespace corvane::brokers
