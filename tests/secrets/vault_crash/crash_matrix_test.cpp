// Kill the process at every store call of a seven-key transaction, and of the
// recovery that follows one: every later reader sees all old or all new
// values, every bystander intact, and no journal left behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <tuple>

#include "crash_harness.hpp"
#include "support/keyring_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/vault_faulting_backend.hpp"

namespace corvane::test {
namespace {

using CrashTest = CrashHarness;

// A fault-free run is traced call by call: one journal read, a read of every key, the journal
// write, one set or delete per key, and the journal delete, which for seven keys is 1+7+1+7+1 = 17
// calls.
TEST_F(CrashTest, TransactionMakesTheExpectedCallsAndJournal) {
  TempDir dir;
  const auto trace_file = dir.path() / "trace.jsonl";
  const auto result = run_child("multi", "none", 0, {"--trace=" + trace_file.string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(answer(result), "ok");

  const std::string journal = "host/credential-transaction-v1";
  std::vector<TracedCall> expected = {{0, "get", journal}};
  for (const auto& [key, value] : multi_old_values()) expected.push_back({expected.size(), "get", key});
  expected.push_back({expected.size(), "set", journal});
  for (const auto& [key, value] : multi_new_values()) expected.push_back({expected.size(), value ? "set" : "delete", key});
  expected.push_back({expected.size(), "delete", journal});
  ASSERT_EQ(expected.size(), kMultiCalls);
  EXPECT_EQ(read_trace_file(trace_file), expected);
  expect_keyring(multi_new_values(), std::nullopt);
}

// (call n, "kill-before" or "kill-after")
class KillMatrix : public CrashHarness, public testing::WithParamInterface<std::tuple<int, std::string>> {};

// In kill-after mode call n has completed, while in kill-before mode it never ran, so n = 11
// leaves three applies (9, 10, 11) after and two (9, 10) before.
TEST_P(KillMatrix, EveryReaderSeesAllOldOrAllNew) {
  const auto [n, mode] = GetParam();
  const bool after = mode == "kill-after";
  const auto killed = run_child("multi", mode, static_cast<std::size_t>(n));
  ASSERT_EQ(killed.term_signal, SIGKILL) << answer(killed) << killed.err;

  // Calls 9 to 15 apply the seven keys; 8 writes the journal and 16 deletes it.
  const bool journal_present = after ? (n >= 8 && n <= 15) : (n >= 9 && n <= 16);
  // The count is clamped because calls before 9 apply nothing and call 16 is the journal delete;
  // kill-after 16 gives 8, reduced to all seven keys.
  const int returned_applies = std::clamp(after ? n - 8 : n - 9, 0, 7);
  expect_keyring(mixed_values(static_cast<std::size_t>(returned_applies)),
                 journal_present ? std::optional<std::string_view>(multi_journal_text()) : std::nullopt);

  recover_cleanly();
  // Recovery rolls back whenever the journal remained, even with all seven keys applied
  // (kill-before 16); the new values are final only once the journal delete has returned.
  const bool committed = after && n == 16;
  expect_keyring(committed ? multi_new_values() : multi_old_values(), std::nullopt);

  // A following fault-free transaction must still complete, so no kill may leave the vault
  // unusable.
  const auto clean = run_child("multi", "none", 0);
  EXPECT_EQ(answer(clean), "ok");
  expect_keyring(multi_new_values(), std::nullopt);
}

// Produces names such as KillAfter11, since the hyphen in the mode string is not allowed in a
// gtest test name.
std::string matrix_name(const testing::TestParamInfo<KillMatrix::ParamType>& info) {
  std::string mode = std::get<1>(info.param) == "kill-after" ? "KillAfter" : "KillBefore";
  return mode + std::to_string(std::get<0>(info.param));
}

// Range is half-open, so this covers calls 0 to 16 in both modes: 34 cases.
INSTANTIATE_TEST_SUITE_P(Calls, KillMatrix,
                         testing::Combine(testing::Range(0, static_cast<int>(kMultiCalls)),
                                          testing::Values(std::string("kill-before"), std::string("kill-after"))),
                         matrix_name);

// The state a transaction killed after its third apply leaves: the journal and three keys NEW.
void interrupt_after_third_apply() {
  // Kill-after on call 11 completes calls 9, 10 and 11, which are the first three applies.
  const auto killed = CrashHarness::run_child("multi", "kill-after", 11);
  ASSERT_EQ(killed.term_signal, SIGKILL);
}

class RecoveryKills : public CrashHarness, public testing::WithParamInterface<std::tuple<int, std::string>> {};

// Whichever of the nine recovery calls the kill lands on, before or after it, a later clean
// recovery still ends on the old values with no journal.
TEST_P(RecoveryKills, InterruptedRecoveryStillEndsOld) {
  const auto [r, mode] = GetParam();
  interrupt_after_third_apply();
  expect_keyring(mixed_values(3), multi_journal_text());

  const auto killed = run_child("recover", mode, static_cast<std::size_t>(r));
  ASSERT_EQ(killed.term_signal, SIGKILL) << answer(killed);
  recover_cleanly();
  expect_keyring(multi_old_values(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Calls, RecoveryKills,
                         testing::Combine(testing::Range(0, static_cast<int>(kRecoveryCalls)),
                                          testing::Values(std::string("kill-before"), std::string("kill-after"))),
                         [](const testing::TestParamInfo<RecoveryKills::ParamType>& info) {
                           return (std::get<1>(info.param) == "kill-after" ? std::string("KillAfter")
                                                                           : std::string("KillBefore")) +
                                  std::to_string(std::get<0>(info.param));
                         });

// Each pass kills a new recovery before call r, with r growing, so each run restores at least as
// many keys as the one before and the keyring matches what this run alone would leave.
TEST_F(CrashTest, RecoveryInterruptedAgainAndAgainRestartsFromTheJournal) {
  interrupt_after_third_apply();
  for (std::size_t r = 0; r < kRecoveryCalls; ++r) {
    SCOPED_TRACE("recovery killed before call " + std::to_string(r));
    const auto killed = run_child("recover", "kill-before", r);
    ASSERT_EQ(killed.term_signal, SIGKILL);
    // Call 0 reads the journal, calls 1 to 7 restore the keys in byte order;
    // until its last call the journal stays, so the next recovery starts over.
    KeyValues expected = mixed_values(3);
    std::size_t i = 0;
    for (const auto& [key, value] : multi_old_values()) {
      // Call i+1 restores key i, so it has run only when i+1 < r; for r = 4, keys 0 to 2 are old
      // again, which undoes all three applies.
      if (i++ + 1 < r) expected[key] = value;
    }
    expect_keyring(expected, multi_journal_text());
  }
  recover_cleanly();
  expect_keyring(multi_old_values(), std::nullopt);
}

// n = 8, 11 and 15 are the journal write, the third apply and the last apply, so the journal
// exists each time and must survive the keyring daemon's restart.
TEST_F(CrashTest, JournalSurvivesADaemonKilledWithTheProcess) {
  for (int n : {8, 11, 15}) {
    SCOPED_TRACE("killed after call " + std::to_string(n));
    // The explicit SetUp restores the seeded snapshot, so every n starts from the old values.
    SetUp();
    const auto killed = run_child("multi", "kill-after", static_cast<std::size_t>(n));
    ASSERT_EQ(killed.term_signal, SIGKILL);
    PrivateKeyring::current().restart_daemon(KeyringStart::Unlocked);
    recover_cleanly();
    expect_keyring(multi_old_values(), std::nullopt);
  }
}

// A locked keyring must not be read as holding no journal. The recovery answers with the lock
// message and exit code 0, and after unlocking the keyring still holds three applied keys and the
// journal for a clean recovery to roll back.
TEST_F(CrashTest, KeyringLoadedLockedRefusesRecoveryInsteadOfReadingAbsent) {
  interrupt_after_third_apply();
  PrivateKeyring::current().restart_daemon(KeyringStart::Locked);
  const auto refused = run_child("recover", "none", 0);
  ASSERT_EQ(refused.exit_code, 0);
  EXPECT_EQ(answer(refused), "vault operation failed: " + kRecoveryText);

  PrivateKeyring::current().restart_daemon(KeyringStart::Unlocked);
  expect_keyring(mixed_values(3), multi_journal_text());
  recover_cleanly();
  expect_keyring(multi_old_values(), std::nullopt);
}

TEST_F(CrashTest, KeyringLockedDuringApplyKeepsTheJournal) {
  // The keyring locks before call 12, after three applies, so the child stops with the journal
  // still in place.
  const auto locked = run_child("multi", "lock-before", 12);
  ASSERT_EQ(locked.exit_code, 0) << locked.err;
  EXPECT_EQ(answer(locked), kRecoveryText);

  PrivateKeyring::current().restart_daemon(KeyringStart::Unlocked);
  expect_keyring(mixed_values(3), multi_journal_text());
  recover_cleanly();
  expect_keyring(multi_old_values(), std::nullopt);
}

}  // namespace
}  // namespace corvane::test
