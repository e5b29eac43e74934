/*
 * Shared fixture for the vault crash tests. SetUp seeds a keyring once per process, saves it as a
 * snapshot and restores that snapshot before every test. run_child launches the fault-injecting
 * child, and expect_keyring compares the whole item list with what the staged values, optional
 * journal, bystanders and foreign item predict. A stray item therefore fails as surely as a wrong
 * value.
 */
#include "crash_harness.hpp"

#include "support/keyring_fixture.hpp"
#include "support/test_paths.hpp"

namespace corvane::test {
namespace {

// The stored label joins key and service, so key "a" under "Corvane" gives target "a.Corvane", and
// the same string repeats as the target attribute.
RawItem vault_item(const std::string& service, const std::string& key, const std::string& value) {
  const std::string target = key + "." + service;
  return RawItem{target,
                 {{"service", service}, {"target", target}, {"user", key}, {"xdg:schema", "com.corvane.desktop.Credential"}},
                 value};
}

}  // namespace

void CrashHarness::SetUp() {
  auto& keyring = PrivateKeyring::current();
  // The function-local static runs its lambda only on the first SetUp of the process; later tests
  // just restore the saved snapshot path.
  static const std::filesystem::path seeded = [&] {
    keyring.reset();
    for (const auto& [key, value] : multi_old_values()) {
      if (value) raw_store("Corvane", key, *value);
    }
    for (const auto& bystander : multi_bystanders()) raw_store(bystander.service, bystander.key, bystander.value);
    raw_store_foreign("bystander", "foreign-secret");
    return keyring.save_snapshot("old-values");
  }();
  keyring.restore_snapshot(seeded);
  expect_keyring(multi_old_values(), std::nullopt);
}

KeyValues CrashHarness::mixed_values(std::size_t applied) {
  KeyValues values = multi_old_values();
  std::size_t i = 0;
  for (const auto& [key, value] : multi_new_values()) {
    // The index counts every key, so with applied = 3 the first three keys in map order take their
    // new value and the rest keep the old; a nullopt new value means the key is deleted.
    if (i++ < applied) values[key] = value;
  }
  return values;
}

ProgramResult CrashHarness::run_child(std::string_view scenario, std::string_view mode, std::size_t n,
                                      const std::vector<std::string>& extra) {
  std::vector<std::string> args = {(bin_dir() / "vault_crash_child").string(), std::string(scenario),
                                   std::string(mode), std::to_string(n)};
  args.insert(args.end(), extra.begin(), extra.end());
  return run_program(args);
}

std::string CrashHarness::answer(const ProgramResult& result) {
  std::string out = result.out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::vector<RawItem> CrashHarness::expected_items(const KeyValues& staged, std::optional<std::string_view> journal) {
  std::vector<RawItem> items;
  for (const auto& [key, value] : staged) {
    if (value) items.push_back(vault_item("Corvane", key, *value));
  }
  // The journal is stored under the Corvane service like any staged key, so expected_items treats
  // it the same way.
  if (journal) items.push_back(vault_item("Corvane", "host/credential-transaction-v1", std::string(*journal)));
  for (const auto& bystander : multi_bystanders()) {
    items.push_back(vault_item(bystander.service, bystander.key, bystander.value));
  }
  items.push_back(RawItem{"foreign bystander", {{"name", "bystander"}, {"xdg:schema", "org.example.Foreign"}},
                          std::string("foreign-secret")});
  std::sort(items.begin(), items.end());
  return items;
}

void CrashHarness::expect_keyring(const KeyValues& staged, std::optional<std::string_view> journal) {
  EXPECT_EQ(raw_list_items(), expected_items(staged, journal));
}

void CrashHarness::recover_cleanly() {
  const auto result = run_child("recover", "none", 0);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(answer(result), "user@example.test");
}

}  // namespace corvane::test
