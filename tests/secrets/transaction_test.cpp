// The transaction algorithm on the in-memory backend: what it writes, in which
// order, and how every failure leaves the vault.
#include <gtest/gtest.h>

#include <stdexcept>

#include "memory_vault.hpp"
#include "secrets/transaction.hpp"

namespace corvane::secrets {
namespace {

using test::FaultingBackend;
using test::FaultMode;
using test::FaultRule;
using test::MemoryVault;
using test::TracedCall;

// The journal's key under the product service. Its target is this key plus ".Corvane".
const std::string kJournal = "host/credential-transaction-v1";
const std::string kRecovery(kRecoveryRefusedText);

// Applies each change to the staged store in the order given, where nullopt means remove. It stops
// at the first failure and returns it. The changes are captured by value so the step outlives the
// argument.
StagingStep staging(std::vector<std::pair<std::string, std::optional<std::string>>> changes) {
  return [changes](SecretStore& staged) -> std::expected<void, std::string> {
    for (const auto& [key, value] : changes) {
      auto done = value ? staged.set(key, *value) : staged.remove(key);
      if (!done) return done;
    }
    return {};
  };
}

// Empty options still install a FaultingBackend, which records every call but injects none.
FaultingBackend::Options no_faults() { return {}; }

TEST(VaultTransaction, NothingStagedWritesNothing) {
  MemoryVault vault(no_faults());
  EXPECT_TRUE(vault_transaction(staging({})));
  // Even an empty transaction reads the journal first, to find unfinished work, and then writes
  // nothing.
  EXPECT_EQ(vault.faulting().trace(), (std::vector<TracedCall>{{0, "get", kJournal}}));
}

TEST(VaultTransaction, AppliesInKeyOrderBetweenJournalWriteAndDelete) {
  MemoryVault vault(no_faults());
  vault.put("b/KEY", "old-b");
  // The changes are staged out of order and a/KEY twice. The trace shows one set of a/KEY, with
  // the last staged value.
  ASSERT_TRUE(vault_transaction(staging({{"c/KEY", "new-c"}, {"b/KEY", std::nullopt}, {"a/KEY", "first"}, {"a/KEY", "last"}})));
  // The previous values are read in key order and then the journal is written. The changes are
  // then applied in key order, and the journal is deleted last as the commit.
  const std::vector<TracedCall> expected = {
      {0, "get", kJournal},  {1, "get", "a/KEY"},    {2, "get", "b/KEY"},    {3, "get", "c/KEY"},
      {4, "set", kJournal},  {5, "set", "a/KEY"},    {6, "delete", "b/KEY"}, {7, "set", "c/KEY"},
      {8, "delete", kJournal},
  };
  EXPECT_EQ(vault.faulting().trace(), expected);
  EXPECT_EQ(vault.value("a/KEY"), "last");
  EXPECT_EQ(vault.value("b/KEY"), std::nullopt);
  EXPECT_EQ(vault.value("c/KEY"), "new-c");
  EXPECT_EQ(vault.value(kJournal), std::nullopt);
}

TEST(VaultTransaction, DeletingAnAbsentKeyStillJournalsIt) {
  {
    MemoryVault clean(no_faults());
    ASSERT_TRUE(vault_transaction(staging({{"a/GONE", std::nullopt}})));
    const std::vector<TracedCall> expected = {
        {0, "get", kJournal}, {1, "get", "a/GONE"}, {2, "set", kJournal}, {3, "delete", "a/GONE"}, {4, "delete", kJournal}};
    EXPECT_EQ(clean.faulting().trace(), expected);
  }
  // With the commit and the recovery failing, the journal stays to show what it held.
  MemoryVault stuck(test::faults({{4, FaultMode::Fail, true}}));
  EXPECT_EQ(vault_transaction(staging({{"a/GONE", std::nullopt}})), std::unexpected(kRecovery));
  // null in the journal records that a/GONE had no previous value.
  EXPECT_EQ(stuck.value(kJournal), "{\"a/GONE\":null}");
}

TEST(VaultTransaction, SessionIsAppliedInKeyOrder) {
  MemoryVault vault(no_faults());
  ASSERT_TRUE(vault_save_session("token", "me@example.test", "google", "1700000000"));
  std::vector<std::string> applied;
  for (const auto& call : vault.faulting().trace()) {
    // Only the applied sets are kept, leaving out the journal write.
    if (call.op == "set" && call.key != kJournal) applied.push_back(call.key);
  }
  // The session fields are applied in alphabetical key order, not in the order of the function's
  // arguments.
  EXPECT_EQ(applied, (std::vector<std::string>{"app/AUTH_EMAIL", "app/AUTH_PROVIDER", "app/AUTH_SESSION_TOKEN",
                                               "app/AUTH_SINCE"}));
  EXPECT_EQ(vault.value("app/AUTH_SESSION_TOKEN"), "token");
  EXPECT_EQ(vault.value("app/AUTH_EMAIL"), "me@example.test");
  EXPECT_EQ(vault.value("app/AUTH_PROVIDER"), "google");
  EXPECT_EQ(vault.value("app/AUTH_SINCE"), "1700000000");
}

TEST(VaultTransaction, RefusalsBeforeAnyWrite) {
  struct Case {
    const char* name;
    StagingStep stage;
    std::string answer;
  };
  const Case cases[] = {
      {"journal key staged", staging({{"a/KEY", "x"}, {kJournal, "{}"}}), std::string(kReservedEntryText)},
      {"staging step fails", [](SecretStore&) -> std::expected<void, std::string> { return std::unexpected("nope"); },
       "nope"},
      // Eleven previous values of 120 characters make a journal over 1280 UTF-16 code units.
      {"journal over its limit",
       [](SecretStore& staged) -> std::expected<void, std::string> {
         // The set results are ignored because only the size of the journal is under test.
         for (int i = 0; i < 11; ++i) (void)staged.set("k/" + std::to_string(i), "new");
         return {};
       },
       "vault operation failed: the value is longer than 1280 UTF-16 code units"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryVault vault;
    // Every case starts from the same eleven 120-character values, so the journal case can exceed
    // the limit.
    for (int i = 0; i < 11; ++i) vault.put("k/" + std::to_string(i), std::string(120, 'o'));
    const auto before = vault.memory().snapshot();
    EXPECT_EQ(vault_transaction(c.stage), std::unexpected(c.answer));
    // Each refusal leaves the store as it was: same number of items, old values and no journal.
    EXPECT_EQ(vault.memory().snapshot().size(), before.size());
    EXPECT_EQ(vault.value("k/0"), std::string(120, 'o'));
    EXPECT_EQ(vault.value(kJournal), std::nullopt);
  }
}

// Failures instead of kills: calls are get journal (0), get a and b (1, 2),
// set journal (3), apply a and b (4, 5), delete journal (6); recovery after a
// failed apply reads the journal, restores a and b and deletes the journal.
TEST(VaultTransaction, StoreFailuresLeaveOldValuesOrTheJournal) {
  // The text an injected failure is expected to surface as.
  const std::string unavailable = VaultError::unavailable("injected failure").display();
  struct Case {
    const char* name;
    std::vector<FaultRule> rules;
    std::string answer;
    bool journal_kept;
  };
  const Case cases[] = {
      {"previous read fails", {{1, FaultMode::Fail}}, unavailable, false},
      {"journal write fails", {{3, FaultMode::Fail}}, unavailable, false},
      {"apply fails", {{5, FaultMode::Fail}}, std::string(kSaveFailedText), false},
      {"apply and recovery fail", {{5, FaultMode::Fail, true}}, kRecovery, true},
      {"journal delete fails once", {{6, FaultMode::Fail}}, std::string(kCommitFailedText), false},
      {"journal delete fails always", {{6, FaultMode::Fail, true}}, kRecovery, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryVault vault(test::faults(c.rules));
    vault.put("a/KEY", "old-a");
    EXPECT_EQ(vault_transaction(staging({{"a/KEY", "new-a"}, {"b/KEY", "new-b"}})), std::unexpected(c.answer));
    // A kept journal records a's old value and null for b, which had none.
    if (c.journal_kept) {
      EXPECT_EQ(vault.value(kJournal), "{\"a/KEY\":\"old-a\",\"b/KEY\":null}");
    } else {
      EXPECT_EQ(vault.value(kJournal), std::nullopt);
      EXPECT_EQ(vault.value("a/KEY"), "old-a");
      EXPECT_EQ(vault.value("b/KEY"), std::nullopt);
    }
  }
}

TEST(VaultRecovery, UnreadableJournalsLockTheVaultOnEveryAttempt) {
  const char* journals[] = {
      "{}", "[]", "5", "{\"a\":1}", "{\"a\":\"x\"} x", "{\"host/credential-transaction-v1\":\"x\"}",
      "\xEF\xBB\xBF{\"a\":\"x\"}",
  };
  for (const char* journal : journals) {
    SCOPED_TRACE(journal);
    MemoryVault vault;
    vault.put(kJournal, journal);
    vault.put("a/KEY", "current");
    // Two attempts show the refusal lasts, and that a failed recovery neither clears the journal
    // nor writes.
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(vault_read_locked("a/KEY"), std::unexpected(VaultError::operation(kRecovery)));
      EXPECT_EQ(vault_get_locked("a/KEY"), std::unexpected("vault operation failed: " + kRecovery));
      EXPECT_EQ(vault_set_transactional("a/KEY", "new"), std::unexpected(kRecovery));
    }
    EXPECT_EQ(vault.value("a/KEY"), "current");
    // Removing the journal by hand unlocks the vault at once.
    vault.memory().remove({"Corvane", kJournal});
    EXPECT_EQ(vault_read_locked("a/KEY"), test::vault_read("current"));
  }
}

TEST(VaultRecovery, ReadableJournalsRestoreEveryKey) {
  struct Case {
    const char* journal;
    std::optional<std::string> a;
    std::optional<std::string> b;
  };
  const Case cases[] = {
      {" {\"a/KEY\":\"old-a\",\"b/KEY\":null} \n", "old-a", std::nullopt},
      {"{\"a/KEY\":\"first\",\"a/KEY\":\"second\"}", "second", "current-b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal);
    MemoryVault vault;
    vault.put(kJournal, c.journal);
    vault.put("a/KEY", "current-a");
    vault.put("b/KEY", "current-b");
    // A locked read runs recovery first, so the returned value is already the restored one.
    EXPECT_EQ(vault_read_locked("a/KEY"), test::vault_read(c.a));
    EXPECT_EQ(vault.value("b/KEY"), c.b);
    // A successful recovery deletes the journal.
    EXPECT_EQ(vault.value(kJournal), std::nullopt);
  }
}

TEST(VaultLocked, LockedStoreIsUnavailableNeverAbsent) {
  MemoryVault vault;
  vault.put("a/KEY", "stored");
  vault.memory().set_locked(true);
  // Plain get, set and delete answer unavailable with the locked reason, never a read of absent.
  const std::string unavailable = VaultError::unavailable("the default keyring is locked").display();
  EXPECT_EQ(vault_get("a/KEY"), std::unexpected(unavailable));
  EXPECT_EQ(vault_set("a/KEY", "x"), std::unexpected(unavailable));
  EXPECT_EQ(vault_delete("a/KEY"), std::unexpected(unavailable));
  // The locked and transactional entry points answer the recovery refusal instead.
  EXPECT_EQ(vault_read_locked("a/KEY"), std::unexpected(VaultError::operation(kRecovery)));
  EXPECT_EQ(vault_set_transactional("a/KEY", "x"), std::unexpected(kRecovery));
  vault.memory().set_locked(false);
  // Unlocking is enough for reads to work again, since nothing was written while locked.
  EXPECT_EQ(vault_read_locked("a/KEY"), test::vault_read("stored"));
}

TEST(VaultLockPoisoning, AStagingStepThatThrowsLocksTheVaultForTheProcess) {
  // The threadsafe style runs the block in a freshly started process, so the poisoned state ends
  // with it and later tests are not affected.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the poison lasts until it ends
  EXPECT_EXIT(
      {
        MemoryVault vault;
        vault.put("a/KEY", "stored");
        try {
          (void)vault_transaction([](SecretStore&) -> std::expected<void, std::string> {
            // The exception passes out of vault_transaction and is caught outside it.
            throw std::runtime_error("staging bug");
          });
        } catch (const std::runtime_error&) {
        }
        const bool transaction_refused =
            vault_transaction(staging({{"a/KEY", "x"}})) == std::unexpected(std::string(kPoisonedLockText));
        const bool read_refused =
            vault_get_locked("a/KEY") == std::unexpected("vault operation failed: " + std::string(kPoisonedLockText));
        std::exit(transaction_refused && read_refused && vault.value("a/KEY") == "stored" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(VaultAcceptance, RefusedConfigurationRefusesEveryStoreOperation) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the configuration is decided once per process
  // Set before EXPECT_EXIT so the freshly started child inherits it.
  setenv("CORVANE_ACCEPTANCE", "1", 1);            // without a phase argument: refused
  EXPECT_EXIT(
      {
        MemoryVault vault;
        const std::string refusal = "Acceptance requires one phase, CORVANE_ACCEPTANCE=1 and an isolated namespace.";
        const bool all_refused = vault_get("a/KEY") == std::unexpected(refusal) &&
                                 vault_set("a/KEY", "x") == std::unexpected(refusal) &&
                                 vault_delete("a/KEY") == std::unexpected(refusal) &&
                                 vault_entry("a/KEY") == std::unexpected(VaultError::message(refusal)) &&
                                 broker_vault_service() == std::unexpected(refusal) &&
                                 vault_get_locked("a/KEY") == std::unexpected(std::string("vault operation failed: ") +
                                                                              std::string(kRecoveryRefusedText)) &&
                                 vault.memory().snapshot().empty();
        std::exit(all_refused ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // Cleared afterwards so later tests in this process do not see acceptance mode.
  unsetenv("CORVANE_ACCEPTANCE");
}

TEST(VaultLimits, ValuesAndTargetsAreCheckedBeforeTheStore) {
  // One emoji counts as 2 UTF-16 units. "é" is 2 bytes but 1 unit, so 1280 of them fit.
  const std::string emoji = "😀";
  struct Case {
    const char* name;
    std::string key;
    std::string value;
    bool stored;
  };
  const Case cases[] = {
      {"1280 ASCII", "a/KEY", std::string(1280, 'x'), true},
      {"1281 ASCII", "a/KEY", std::string(1281, 'x'), false},
      {"1278 ASCII and an emoji", "a/KEY", std::string(1278, 'x') + emoji, true},
      {"1279 ASCII and an emoji", "a/KEY", std::string(1279, 'x') + emoji, false},
      {"1280 two-byte characters", "a/KEY", [] { std::string s; for (int i = 0; i < 1280; ++i) s += "é"; return s; }(), true},
      {"not UTF-8", "a/KEY", "\xC3\x28", false},
      {"NUL inside", "a/KEY", std::string("a\0b", 3), true},
      {"target of 32767 units", std::string(32767 - 8, 'k'), "v", true},
      {"target of 32768 units", std::string(32768 - 8, 'k'), "v", false},
      {"key not UTF-8", "a/\xFF", "v", false},
      {"key with NUL", std::string("a/\0K", 4), "v", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryVault vault(no_faults());
    auto stored = vault_set(c.key, c.value);
    // The error text is printed when a value expected to be stored was refused.
    EXPECT_EQ(stored.has_value(), c.stored) << (stored ? "" : stored.error());
    if (c.stored) {
      EXPECT_EQ(vault_get(c.key), test::text_read(c.value));
    } else {
      EXPECT_TRUE(stored.error().starts_with("vault operation failed: ")) << stored.error();
      // An empty trace shows every refusal happens before any backend call.
      EXPECT_TRUE(vault.faulting().trace().empty());  // refused before any store call
    }
  }
}

TEST(VaultLimits, StoredBytesThatAreNotUtf8ReadAsAnError) {
  MemoryVault vault;
  // put bypasses the vault's checks, planting bytes the vault would refuse to write.
  vault.put("a/KEY", "\xFF\xFE");
  EXPECT_EQ(vault_get("a/KEY"), std::unexpected(std::string("vault operation failed: the stored value is not valid UTF-8")));
}

}  // namespace
}  // namespace corvane::secrets
