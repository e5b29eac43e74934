#pragma once
// Shared steps of the crash-safety tests: a fresh keyring seeded with the
// values before the transaction and the bystanders, runs of the child, and
// the whole keyring compared with what it must hold.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/keyring_raw.hpp"
#include "support/program_run.hpp"
#include "support/vault_crash_scenario.hpp"

namespace corvane::test {

inline constexpr std::size_t kMultiCalls = 17;  // 2k+3 for k = 7 staged keys
inline constexpr std::size_t kRecoveryCalls = 9;
inline const std::string kRecoveryText =
    "Credential changes are locked because an unfinished vault transaction could not be recovered. Unlock the "
    "credential store and retry.";

class CrashHarness : public testing::Test {
 public:
  void SetUp() override;

  // The keys of the transaction hold the first `applied` NEW values (in byte
  // order) and OLD values for the rest.
  static KeyValues mixed_values(std::size_t applied);

  // Runs the child; its output (trimmed) and how it ended.
  static ProgramResult run_child(std::string_view scenario, std::string_view mode, std::size_t n,
                                 const std::vector<std::string>& extra = {});
  static std::string answer(const ProgramResult& result);

  // The complete keyring: the staged keys as given, the journal when given,
  // every bystander and the foreign item; nothing else.
  static std::vector<RawItem> expected_items(const KeyValues& staged, std::optional<std::string_view> journal);
  static void expect_keyring(const KeyValues& staged, std::optional<std::string_view> journal);

  // A recovery run without faults: it answers the bystander's value.
  static void recover_cleanly();
};

}  // namespace corvane::test
