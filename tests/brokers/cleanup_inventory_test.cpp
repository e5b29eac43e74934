// What an all-Zerodha cleanup takes stock of: which records are Zerodha's,
// which sessions must be revoked, and what stops the cleanup before anything
// is revoked.
#include <gtest/gtest.h>

#include "brokers/broker_records.hpp"
#include "brokers/cleanup_inventory.hpp"

namespace corvane::brokers {
namespace {

using nlohmann::json;

// Fixed 32-character record names. kConnB mixes upper- and lowercase hex.
const std::string kConnA = "0123456789abcdef0123456789abcdef";
const std::string kConnB = "fedcba9876543210FEDCBA9876543210";
const std::string kConnC = "00000000000000000000000000000001";

// Serializes a JSON value as the raw record text that inventory_broker_records parses.
std::string record(const json& value) { return value.dump(); }
json kite(const std::string& key, const std::string& token) {
  return {{"api_key", key}, {"access_token", token}};
}

// Renders an inventory as compact text. Record names are cut to their first 6 characters, so a
// pending record prints as "pendin". Tokens print as key:token in inventory order, and a failure
// prints its message after "error: ".
std::string shown(const std::expected<CleanupInventory, std::string>& inventory) {
  if (!inventory) return "error: " + inventory.error();
  std::string text = "records:";
  for (const auto& name : inventory->record_names) text += " " + name.substr(0, 6);
  text += " tokens:";
  for (const auto& token : inventory->tokens) text += " " + token.api_key + ":" + token.access_token;
  return text;
}

TEST(CleanupInventory, PicksZerodhaRecordsAndTheirSessionsOrStopsWithTheRightText) {
  const std::string pending = pending_revocation_name("K", "T3");
  // Inputs for each case: keyring records, the core's id-to-broker map for records lacking an
  // identity, the legacy key token, and the unconfirmed-session list.
  struct Case {
    const char* name;
    std::vector<BrokerRecordEntry> records;
    CoreConnectionMap core;
    std::optional<HeldKiteToken> legacy;
    std::vector<HeldKiteToken> unconfirmed;
    std::string expected;
  };
  // Control characters such as \x01, \x7f and \n make a token unusable in a request, so it is
  // skipped while its record still goes. A tab is kept, as the T\t6 case shows. A session held in
  // several places appears once.
  const std::vector<Case> cases = {
      {"broker_id zerodha, brokerID zerodhaKite, upstox left alone",
       {{kConnA, record({{"broker_id", "zerodha"}, {"credentials", kite("K", "T1")}})},
        {kConnB, record({{"brokerID", "zerodhaKite"}, {"credentials", kite("K", "T2")}})},
        {kConnC, record({{"broker_id", "upstox"}, {"credentials", kite("U", "TU")}})}},
       {}, std::nullopt, {}, "records: 012345 fedcba tokens: K:T1 K:T2"},
      {"broker_id wins over brokerID",
       {{kConnA, record({{"broker_id", "upstox"}, {"brokerID", "zerodha"}, {"credentials", kite("K", "T1")}})}},
       {}, std::nullopt, {}, "records: tokens:"},
      {"a non-JSON record stops everything",
       {{kConnA, record({{"broker_id", "zerodha"}, {"credentials", kite("K", "T1")}})}, {kConnB, "{not json"}},
       {}, std::nullopt, {}, "error: " + std::string(kRecordUnreadable)},
      {"a pending record without broker id is Zerodha",
       {{pending, record({{"credentials", kite("K", "T3")}})}}, {}, std::nullopt, {}, "records: pendin tokens: K:T3"},
      {"the core names a record without identity",
       {{kConnC, record({{"credentials", kite("K", "T4")}})}}, {{kConnC, "zerodha"}}, std::nullopt, {},
       "records: 000000 tokens: K:T4"},
      {"a record without identity the core does not list stops it",
       {{kConnC, record({{"credentials", kite("K", "T4")}})}}, {{kConnA, "zerodha"}}, std::nullopt, {},
       "error: " + std::string(kRecordWithoutIdentity)},
      {"a Zerodha record without credentials stops it",
       {{kConnA, record({{"broker_id", "zerodha"}})}}, {}, std::nullopt, {},
       "error: " + std::string(kRecordWithoutCredentials)},
      {"a record token without key",
       {{kConnA, record({{"broker_id", "zerodha"}, {"credentials", {{"access_token", "T1"}}}})}}, {}, std::nullopt,
       {}, "error: " + std::string(kTokenWithoutKey)},
      {"a legacy token without key", {}, {}, HeldKiteToken{"", "T5"}, {}, "error: " + std::string(kTokenWithoutKey)},
      {"an unconfirmed token without key", {}, {}, std::nullopt, {{"", "T6"}},
       "error: " + std::string(kTokenWithoutKey)},
      {"empty tokens add nothing but their record goes",
       {{kConnA, record({{"broker_id", "zerodha"}, {"credentials", kite("", "")}})},
        {kConnB, record({{"broker_id", "zerodha"}, {"credentials", "not an object"}})}},
       {}, HeldKiteToken{"", ""}, {}, "records: 012345 fedcba tokens:"},
      {"a token no request can carry is skipped, its record still goes",
       {{kConnA, record({{"broker_id", "zerodha"}, {"credentials", kite("K", "T\x01")}})},
        {kConnB, record({{"broker_id", "zerodha"}, {"credentials", kite("K\x7f", "T2")}})}},
       {}, HeldKiteToken{"K", "T\n5"}, {{"K", "T\t6"}}, "records: 012345 fedcba tokens: K:T\t6"},
      {"the same session in the legacy keys, a record and the list is revoked once",
       {{kConnA, record({{"broker_id", "zerodha"}, {"credentials", kite("K", "T1")}})}}, {}, HeldKiteToken{"K", "T1"},
       {{"K", "T1"}}, "records: 012345 tokens: K:T1"},
  };
  // The case name is printed on failure, so a mismatch points at its row.
  for (const auto& c : cases) {
    EXPECT_EQ(shown(inventory_broker_records(c.records, c.core, c.legacy, c.unconfirmed)), c.expected) << c.name;
  }
}

TEST(CleanupInventory, RemembersWhichPendingRecordsHoldEachSession) {
  const std::string p3 = pending_revocation_name("K", "T3");
  const std::string p1 = pending_revocation_name("K", "T1");
  const std::vector<BrokerRecordEntry> records = {
      {kConnA, record({{"broker_id", "zerodha"}, {"credentials", kite("K", "T1")}})},
      {p1, record({{"broker_id", "zerodha"}, {"cleanup_only", true}, {"credentials", kite("K", "T1")}})},
      {p3, record({{"broker_id", "zerodha"}, {"cleanup_only", true}, {"credentials", kite("K", "T3")}})},
  };
  // Only pending-named records enter pending_records_by_token. kConnA also holds K:T1 but is not
  // in T1's set, so a confirmed revocation removes only the pending records at once.
  const auto inventory = inventory_broker_records(records, {}, std::nullopt, {});
  ASSERT_TRUE(inventory);
  const std::map<HeldKiteToken, std::set<std::string>> expected = {{{"K", "T1"}, {p1}}, {{"K", "T3"}, {p3}}};
  EXPECT_EQ(inventory->pending_records_by_token, expected) << "connection records are never dropped early";
}

}  // namespace
}  // namespace corvane::brokers
