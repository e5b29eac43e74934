// Listing a service's credentials, the status rows and the portfolio reader,
// on the in-memory backend.
#include <gtest/gtest.h>

#include "memory_vault.hpp"
#include "secrets/inventory.hpp"
#include "secrets/purge.hpp"
#include "secrets/transaction.hpp"

namespace corvane::secrets {
namespace {

using test::MemoryVaultBackend;

// The stored service and account fields are "any", so items put with this helper can be matched
// only by their target text.
void put(test::MemoryVault& vault, const std::string& target, const std::string& value) {
  vault.memory().put_raw(target, MemoryVaultBackend::Stored{"any", "any", value});
}

// Drops the target so expectations compare just the key and the value.
std::vector<std::pair<std::string, std::string>> keys_and_values(const std::vector<InventoryEntry>& entries) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& e : entries) pairs.emplace_back(e.key, e.value);
  return pairs;
}

TEST(VaultInventory, ListsTheServiceWhateverTheCaseOfItsSuffix) {
  test::MemoryVault vault;
  put(vault, "app/AUTH_EMAIL.Corvane", "me@example.test");
  put(vault, "x.CORVANE", "upper");
  put(vault, ".Corvane", "empty key");
  put(vault, "b.Corvane Broker Connections", "broker");
  put(vault, "llm/LLM_MODEL.Corvane.acceptance.0123456789abcdef0123456789abcdef", "acceptance");
  put(vault, "Corvane", "no dot");
  put(vault, "other.Corvanex", "other");
  // Only targets ending in a dot plus the service name, in any case, are listed. ".Corvane" gives
  // an empty key. "Corvane", "other.Corvanex", the broker target and the acceptance target do not
  // end that way and are left out.
  auto listed = enumerate_vault_inventory("Corvane");
  ASSERT_TRUE(listed) << listed.error();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"", "empty key"}, {"app/AUTH_EMAIL", "me@example.test"}, {"x", "upper"}};
  // Entries come sorted by key: "" before "app/AUTH_EMAIL" before "x".
  EXPECT_EQ(keys_and_values(*listed), expected);
  // The target keeps its stored case even though the match ignored case.
  EXPECT_EQ((*listed)[2].target, "x.CORVANE");

  // The longer service name is matched the same way, so the broker target lists under it with key
  // "b".
  auto brokers = enumerate_vault_inventory("Corvane Broker Connections");
  ASSERT_TRUE(brokers);
  EXPECT_EQ(keys_and_values(*brokers), (std::vector<std::pair<std::string, std::string>>{{"b", "broker"}}));
}

TEST(VaultInventory, ServiceItemsMatchTheServiceExactly) {
  test::MemoryVault vault;
  vault.memory().put_raw("b.Corvane Broker Connections", {"Corvane Broker Connections", "b", "broker"});
  vault.memory().put_raw("u.CORVANE BROKER CONNECTIONS", {"CORVANE BROKER CONNECTIONS", "u", "upper twin"});
  vault.memory().put_raw("o.Corvane Broker Connections", {"Other", "o", "other service"});
  vault.memory().put_raw("app/AUTH_EMAIL.Corvane", {"Corvane", "app/AUTH_EMAIL", "me"});
  // Unlike the inventory, this needs the stored service field to equal the name exactly. The
  // upper-case twin and the item whose service is "Other" are dropped, although their targets end
  // in the name.
  auto listed = enumerate_service_items("Corvane Broker Connections");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(keys_and_values(*listed), (std::vector<std::pair<std::string, std::string>>{{"b", "broker"}}));
  EXPECT_EQ((*listed)[0].target, "b.Corvane Broker Connections");

  // One matching item whose secret is not UTF-8 fails the whole listing rather than being skipped.
  vault.memory().put_raw("bad.Corvane Broker Connections", {"Corvane Broker Connections", "bad", "\xFF"});
  EXPECT_EQ(enumerate_service_items("Corvane Broker Connections"),
            std::unexpected(std::string(kInventoryUnreadableText)));
  // Locking the backend gives the generic failure text instead.
  vault.memory().set_locked(true);
  EXPECT_EQ(enumerate_service_items("Corvane Broker Connections"), std::unexpected(std::string(kInventoryFailedText)));
}

TEST(VaultInventory, EmptyStoreIsAnEmptyList) {
  test::MemoryVault vault;
  // .value() throws on failure, so this also asserts that the listing succeeded.
  EXPECT_EQ(enumerate_vault_inventory("Corvane").value().size(), 0u);
}

TEST(VaultInventory, Failures) {
  struct Case {
    const char* name;
    std::function<void(test::MemoryVault&)> setup;
    std::string answer;
  };
  // Each case starts from one good item. The bound case adds kInventoryBound + 1 items of another
  // service, so items of other services count toward the bound. A 65537-byte secret is one byte
  // over the size the next test shows is kept.
  const Case cases[] = {
      {"locked", [](test::MemoryVault& v) { v.memory().set_locked(true); }, std::string(kInventoryFailedText)},
      {"secret not UTF-8", [](test::MemoryVault& v) { put(v, "k.Corvane", "\xFF"); }, std::string(kInventoryUnreadableText)},
      {"secret over 65536 bytes", [](test::MemoryVault& v) { put(v, "k.Corvane", std::string(65537, 'x')); },
       std::string(kInventoryUnreadableText)},
      {"over the bound",
       [](test::MemoryVault& v) {
         for (std::size_t i = 0; i <= kInventoryBound; ++i) put(v, "k" + std::to_string(i) + ".Other", "v");
       },
       std::string(kInventoryBoundText)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::MemoryVault vault;
    put(vault, "fine.Corvane", "fine");
    c.setup(vault);
    EXPECT_EQ(enumerate_vault_inventory("Corvane"), std::unexpected(c.answer));
  }
}

TEST(VaultInventory, UnreadableItemsOfOtherServicesAndBadTargetsAreSkipped) {
  test::MemoryVault vault;
  put(vault, "k.Other", "\xFF");
  // Unreadable secrets of other services and targets that are not UTF-8 are skipped. ".Corvane" is
  // 8 bytes, so the next two targets are 32768 and 32767 bytes long: the first is skipped and the
  // second kept. A secret of exactly 65536 bytes is kept too, giving two entries.
  put(vault, "bad\xFF.Corvane", "v");
  put(vault, std::string(32768 - 8, 'k') + ".Corvane", "v");
  put(vault, std::string(32767 - 8, 'k') + ".Corvane", "kept");
  put(vault, "exactly.Corvane", std::string(65536, 'x'));
  auto listed = enumerate_vault_inventory("Corvane");
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
}

TEST(VaultPurge, DeletesBothServicesByTheirOwnTargets) {
  test::MemoryVault vault;
  put(vault, "app/AUTH_EMAIL.Corvane", "me");
  put(vault, "x.CORVANE", "upper");
  put(vault, "b.Corvane Broker Connections", "broker");
  put(vault, "B.corvane broker connections", "broker lower");
  put(vault, "llm/LLM_MODEL.Corvane.acceptance.0123456789abcdef0123456789abcdef", "acceptance");
  // Both services are purged by matching targets case-insensitively, so "x.CORVANE" and "B.corvane
  // broker connections" go too. The acceptance target ends in neither suffix and is the only
  // survivor.
  ASSERT_TRUE(purge_credential_services());
  const auto left = vault.memory().snapshot();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.begin()->first, "llm/LLM_MODEL.Corvane.acceptance.0123456789abcdef0123456789abcdef");
}

TEST(VaultPurge, StopsBeforeDeletingAServiceWithAnUnreadableItem) {
  test::MemoryVault vault;
  put(vault, "a.Corvane", "fine");
  put(vault, "b.Corvane", "\xFF");
  put(vault, "c.Corvane Broker Connections", "broker");
  // The unreadable secret stops the purge with nothing deleted: the readable Corvane item and the
  // broker item remain as well.
  EXPECT_EQ(purge_credential_services(), std::unexpected(std::string(kInventoryUnreadableText)));
  EXPECT_EQ(vault.memory().snapshot().size(), 3u);
}

TEST(SecretStatusRows, PresentAndEnabled) {
  test::MemoryVault vault;
  vault.put("fundamentals/FUNDAMENTALS_GENKA_API_KEY", "gk");
  vault.put("fundamentals/FUNDAMENTALS_GENKA_API_KEY.disabled", "1");
  vault.put("fundamentals/FUNDAMENTALS_INDIANAPI_API_KEY.disabled", "1");
  // Rows follow the requested order, repeats included. A .disabled marker makes enabled false, and
  // a marker with no value leaves present false.
  auto rows = secret_status_rows(SecretScope::Fundamentals,
                                 {"FUNDAMENTALS_GENKA_API_KEY", "FUNDAMENTALS_INDIANAPI_API_KEY", "FUNDAMENTALS_GENKA_API_KEY"});
  ASSERT_TRUE(rows);
  // dump writes object keys sorted, so enabled precedes name and present.
  EXPECT_EQ(rows->dump(),
            "{\"scope\":\"fundamentals\",\"secrets\":["
            "{\"enabled\":false,\"name\":\"FUNDAMENTALS_GENKA_API_KEY\",\"present\":true},"
            "{\"enabled\":false,\"name\":\"FUNDAMENTALS_INDIANAPI_API_KEY\",\"present\":false},"
            "{\"enabled\":false,\"name\":\"FUNDAMENTALS_GENKA_API_KEY\",\"present\":true}]}");
  EXPECT_EQ(secret_status_rows(SecretScope::Voice, {})->dump(), "{\"scope\":\"voice\",\"secrets\":[]}");
  // A name not accepted for the scope fails the whole call, and the message names it with its
  // scope prefix.
  EXPECT_EQ(secret_status_rows(SecretScope::Voice, {"VOICE_GEMINI_API_KEY", "LLM_API_KEY"}),
            std::unexpected(VaultError::message("voice/LLM_API_KEY is not an accepted credential name")));
}

TEST(SecretStatusRows, RecoveryRefusalIsAnOperationError) {
  test::MemoryVault vault;
  // The transaction slot holds "{}", a text parse_journal refuses. With it present, even an empty
  // request fails with the recovery-refused operation error.
  vault.put("host/credential-transaction-v1", "{}");
  EXPECT_EQ(secret_status_rows(SecretScope::Voice, {}),
            std::unexpected(VaultError::operation(std::string(kRecoveryRefusedText))));
}

TEST(SecretStatusLines, Statuses) {
  test::MemoryVault vault;
  vault.put("voice/VOICE_GEMINI_API_KEY", "on");
  vault.put("fundamentals/FUNDAMENTALS_GENKA_API_KEY", "off");
  vault.put("fundamentals/FUNDAMENTALS_GENKA_API_KEY.disabled", "1");
  vault.put("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN.disabled", "1");
  std::vector<std::string> lines;
  // Lines are appended in call order, each starting with the given label.
  push_secret_status_line(lines, "voice", SecretScope::Voice, "VOICE_GEMINI_API_KEY");
  push_secret_status_line(lines, "genka", SecretScope::Fundamentals, "FUNDAMENTALS_GENKA_API_KEY");
  push_secret_status_line(lines, "indianapi", SecretScope::Fundamentals, "FUNDAMENTALS_INDIANAPI_API_KEY");
  push_secret_status_line(lines, "zerodhaKite", SecretScope::Portfolio, "PORTFOLIO_KITE_ACCESS_TOKEN");
  // A present value gives "yes" with a state in parentheses. An absent one gives "no" even with a
  // .disabled marker, and a name the scope does not accept gives "no" rather than an error.
  push_secret_status_line(lines, "bogus", SecretScope::Voice, "NOT_A_NAME");
  EXPECT_EQ(lines, (std::vector<std::string>{"voice yes(on)", "genka yes(off)", "indianapi no", "zerodhaKite no",
                                             "bogus no"}));
}

// A store whose second get fails while every other get returns "value of " plus the key. set and
// remove report success without storing anything.
class FailingSecondRead final : public SecretStore {
 public:
  std::expected<std::optional<std::string>, std::string> get(std::string_view key) override {
    if (++reads_ == 2) return std::unexpected(std::string("read failed"));
    return std::optional<std::string>("value of " + std::string(key));
  }
  std::expected<void, std::string> set(std::string_view, std::string_view) override { return {}; }
  std::expected<void, std::string> remove(std::string_view) override { return {}; }

 private:
  // Counts every get, so the failure lands on exactly the second read.
  int reads_ = 0;
};

TEST(PortfolioEntries, YieldsPresentValuesThroughTheGivenStore) {
  test::MemoryVault vault;
  vault.put("portfolio/A", "a");
  vault.put("portfolio/C", "c");
  OsVault os_vault;
  // The staged layer shadows portfolio/C with its pending value, and the reader must see that
  // value rather than the vault's "c".
  StagedVault staged(os_vault);
  (void)staged.set("portfolio/C", "staged c");
  // The fields are the names, a start index of 0, the store to read through and an empty error
  // slot. Names are read as "portfolio/" plus the name, and absent ones such as B are skipped.
  PortfolioEntries state{{"A", "B", "C"}, 0, &staged, std::nullopt};
  std::vector<std::pair<std::string, std::string>> read;
  while (auto entry = portfolio_entries_next(state)) read.push_back(*entry);
  EXPECT_EQ(read, (std::vector<std::pair<std::string, std::string>>{{"portfolio/A", "a"}, {"portfolio/C", "staged c"}}));
  EXPECT_EQ(state.error, std::nullopt);

  FailingSecondRead failing;
  PortfolioEntries failing_state{{"A", "B", "C"}, 0, &failing, std::nullopt};
  read.clear();
  while (auto entry = portfolio_entries_next(failing_state)) read.push_back(*entry);
  // A is the first read. B is the second, which fails and ends the iteration with the error kept,
  // so C is never yielded.
  EXPECT_EQ(read, (std::vector<std::pair<std::string, std::string>>{{"portfolio/A", "value of portfolio/A"}}));
  EXPECT_EQ(failing_state.error, "read failed");
}

}  // namespace
}  // namespace corvane::secrets
