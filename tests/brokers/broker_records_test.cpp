// Broker credential records with the in-memory store: their names, the exact
// text written, replacement, refusals, and the credentials-object check.
#include <gtest/gtest.h>

#include "brokers/broker_records.hpp"
#include "brokers/held_kite_token.hpp"
#include "crypto/sha256.hpp"
#include "secrets/memory_vault.hpp"

namespace corvane::brokers {
namespace {

const std::string kService = "Corvane Broker Connections";

// Connection ids are exactly 32 hex digits of either case; pending-revocation names are the
// lowercase "pending-revocation-" prefix followed by exactly 64 hex digits of either case, so 31
// or 33 characters, a non-hex "g" or a capital "P" all fail.
TEST(BrokerRecordNames, ConnectionIdsAndPendingRevocations) {
  const std::string hex64(64, 'A');
  struct Row {
    std::string name;
    bool connection;
    bool pending;
  };
  const std::vector<Row> rows = {
      {"0123456789abcdefABCDEF0123456789", true, false},
      {std::string(31, 'a'), false, false},
      {std::string(33, 'a'), false, false},
      {std::string(31, 'a') + "g", false, false},
      {"pending-revocation-" + hex64, false, true},
      {"pending-revocation-" + std::string(32, 'a') + std::string(32, 'F'), false, true},
      {"pending-revocation-" + hex64.substr(1), false, false},
      {"pending-revocation-" + hex64 + "0", false, false},
      {"Pending-revocation-" + hex64, false, false},
      {"pending-revocation-" + hex64.substr(1) + "g", false, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(is_connection_id(row.name), row.connection) << row.name;
    EXPECT_EQ(is_pending_revocation_name(row.name), row.pending) << row.name;
  }
  // A name that is not a connection id is refused with the text "Invalid connection." rather than
  // being read.
  EXPECT_EQ(read_broker_record(std::string(31, 'a') + "g").error(), "Invalid connection.");
  const auto entry = read_broker_record("0123456789abcdefABCDEF0123456789");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->service, kService);
  EXPECT_EQ(entry->key, "0123456789abcdefABCDEF0123456789") << "taken as the core gives it";
}

// The record name comes from sha256_hex of "K:T", so saving the same key and token twice lands on
// one name and leaves a single item.
TEST(CleanupRecord, ExactTextUnderTheDigestNameAndOneItemForTwoSaves) {
  test::MemoryVault vault;
  ASSERT_TRUE(save_zerodha_cleanup_record("K", "T"));
  ASSERT_TRUE(save_zerodha_cleanup_record("K", "T"));
  const auto name = "pending-revocation-" + crypto::sha256_hex("K:T");
  EXPECT_EQ(pending_revocation_name("K", "T"), name);
  const auto items = vault.memory().snapshot();
  ASSERT_EQ(items.size(), 1u);
  const auto& [target, stored] = *items.begin();
  // The store keys an item by the record name, a dot and the service, e.g. "pending-revocation-<64
  // hex>.Corvane Broker Connections".
  EXPECT_EQ(target, name + "." + kService);
  EXPECT_EQ(stored.service, kService);
  EXPECT_EQ(stored.user, name);
  // Members come out in alphabetical order with no spaces, and cleanup_only is set to true so the
  // record is marked as kept only for revocation.
  EXPECT_EQ(stored.value,
            R"({"broker_id":"zerodha","cleanup_only":true,"credentials":{"access_token":"T","api_key":"K"}})");
  // The saved text must parse back into the same key and token that were saved.
  EXPECT_EQ(held_kite_token(nlohmann::json::parse(stored.value)), (HeldKiteToken{"K", "T"}));
}

// With no token there is nothing to revoke, so success is returned without writing; a token
// without a key is the only input refused for its content.
TEST(CleanupRecord, RefusalsWriteNothing) {
  test::MemoryVault vault;
  EXPECT_TRUE(save_zerodha_cleanup_record("K", "")) << "no token: nothing to keep";
  EXPECT_TRUE(save_zerodha_cleanup_record("", "")) << "even without a key";
  EXPECT_EQ(save_zerodha_cleanup_record("", "T").error(), "A held Zerodha token has no API key.");
  // A value over the store's limit is refused whole, with the record's own text.
  EXPECT_EQ(save_zerodha_cleanup_record("K", std::string(1300, 't')).error(),
            "The broker cleanup record could not be saved.");
  EXPECT_TRUE(vault.memory().snapshot().empty());

  // A locked store fails with the same text as an oversized value.
  vault.memory().set_locked(true);
  EXPECT_EQ(save_zerodha_cleanup_record("K", "T").error(), "The broker cleanup record could not be saved.");
}

TEST(ConnectionRecord, ReadsBackEqualWithMembersInOrder) {
  test::MemoryVault vault;
  BrokerAttemptRegistry registry;
  // save_broker_record takes both the registry and an attempt registered there; the attempt is
  // moved out of the returned value.
  auto attempt = std::move(registry.register_attempt(1).value());
  const auto entry = read_broker_record("00112233445566778899aabbccddeeff").value();
  const nlohmann::json record = {{"expires_at", nullptr},
                                 {"credentials", {{"api_key", "k é"}, {"access_token", "t"}}},
                                 {"broker_id", "zerodha"}};
  ASSERT_TRUE(save_broker_record(registry, attempt, entry, record));
  const auto stored = vault.memory().value_of(entry);
  ASSERT_TRUE(stored);
  // nlohmann::json keeps object members sorted by key, so the text differs from the construction
  // order, and "é" is written as raw UTF-8 rather than escaped.
  EXPECT_EQ(*stored, R"({"broker_id":"zerodha","credentials":{"access_token":"t","api_key":"k é"},"expires_at":null})");
  EXPECT_EQ(nlohmann::json::parse(*stored), record);

  // A 1300-character token pushes the value over the store's limit, so the write is refused as a
  // whole.
  const nlohmann::json too_long = {{"broker_id", "zerodha"}, {"credentials", {{"access_token", std::string(1300, 'x')}}}};
  EXPECT_EQ(save_broker_record(registry, attempt, entry, too_long).error(), "Could not save the broker session.");
  EXPECT_EQ(vault.memory().value_of(entry), stored) << "a failed write keeps the previous record";
}

// Non-objects get one error and any bad object gets another. An object fails when it has no
// fields, has a key outside the nine accepted ones, has a non-string value, or has a value
// containing LF, CR or NUL. It also fails when a value exceeds 16384 bytes, and exactly 16384
// bytes passes.
TEST(CredentialFile, ValidationTable) {
  const std::string expected_object = "Expected a JSON object of credential fields.";
  const std::string unsupported = "The credential file contains invalid or unsupported fields.";
  struct Row {
    const char* what;
    nlohmann::json value;
    std::optional<std::string> error;
  };
  const std::vector<Row> rows = {
      {"an array", nlohmann::json::array({"api_key"}), expected_object},
      {"a string", "api_key", expected_object},
      {"an empty object", nlohmann::json::object(), unsupported},
      {"a request_token", {{"request_token", "x"}}, unsupported},
      {"an unknown key", {{"password", "x"}}, unsupported},
      {"a number", {{"api_key", 5}}, unsupported},
      {"a line feed", {{"api_key", "a\nb"}}, unsupported},
      {"a carriage return", {{"api_key", "a\rb"}}, unsupported},
      {"a NUL", {{"api_key", std::string("a\0b", 3)}}, unsupported},
      {"16385 bytes", {{"api_key", std::string(16385, 'k')}}, unsupported},
      {"16384 bytes", {{"api_key", std::string(16384, 'k')}}, std::nullopt},
      {"an empty string", {{"api_key", ""}}, std::nullopt},
      {"a tab", {{"access_token", "a\tb"}}, std::nullopt},
      {"all nine keys",
       {{"api_key", "a"}, {"api_secret", "b"}, {"access_token", "c"}, {"client_id", "d"}, {"app_id", "e"},
        {"local_ip", "f"}, {"public_ip", "g"}, {"mac_address", "h"}, {"api_session", "i"}},
       std::nullopt},
  };
  for (const auto& row : rows) {
    const auto checked = validate_credential_file(row.value);
    if (row.error) {
      // ASSERT stops the row before error() is read from a result that succeeded.
      ASSERT_FALSE(checked) << row.what;
      EXPECT_EQ(checked.error(), *row.error) << row.what;
    } else {
      EXPECT_TRUE(checked) << row.what;
    }
  }
}

TEST(HeldKiteTokens, PickedFromRecordsAndListedOnce) {
  // A held token needs a credentials object with a non-empty api_key and access_token; any other
  // shape yields nothing.
  EXPECT_EQ(held_kite_token({{"credentials", {{"api_key", "K"}, {"access_token", "T"}}}}), (HeldKiteToken{"K", "T"}));
  EXPECT_FALSE(held_kite_token({{"credentials", {{"api_key", "K"}, {"access_token", ""}}}}));
  EXPECT_FALSE(held_kite_token({{"credentials", {{"api_key", "K"}}}}));
  EXPECT_FALSE(held_kite_token({{"credentials", "K:T"}}));
  EXPECT_FALSE(held_kite_token(nlohmann::json::array()));
  EXPECT_EQ(kite_token_drop_payload().dump(), R"({"drop":{"portfolio":["PORTFOLIO_KITE_ACCESS_TOKEN"]}})");

  // The list compares the whole key and token pair, so a pair that shares only its key or only its
  // token is still appended. remove ignores pairs that are absent, and insertion order is kept.
  UnconfirmedKiteSessions list;
  EXPECT_TRUE(list.append_unless_present({"K", "T"}));
  EXPECT_FALSE(list.append_unless_present({"K", "T"}));
  EXPECT_TRUE(list.append_unless_present({"K", "U"}));
  EXPECT_TRUE(list.append_unless_present({"J", "T"}));
  list.remove({{"K", "T"}, {"X", "Y"}});
  EXPECT_EQ(list.copy(), (std::vector<HeldKiteToken>{{"K", "U"}, {"J", "T"}}));
  // Ordering compares the API key first: "J" sorts before "K" whatever the tokens are.
  EXPECT_LT((HeldKiteToken{"J", "Z"}), (HeldKiteToken{"K", "A"}));
}

}  // namespace
}  // namespace corvane::brokers
