// The vault against a real gnome-keyring-daemon: the items it writes, the
// limits it keeps, and how a locked, restarted or absent keyring answers.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <filesystem>
#include <fstream>

#include "secrets/inventory.hpp"
#include "secrets/purge.hpp"
#include "secrets/transaction.hpp"
#include "secrets/vault.hpp"
#include "support/keyring_fixture.hpp"
#include "support/keyring_raw.hpp"
#include "support/program_run.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/vault_faulting_backend.hpp"

namespace corvane::secrets {
namespace {

using test::KeyringStart;
using test::PrivateKeyring;
using test::RawItem;

// Copied into a std::string so it can be concatenated with the "vault operation failed: " prefix
// in the expectations.
const std::string kRecovery(kRecoveryRefusedText);
// The schema name the vault puts in each item's xdg:schema attribute.
const std::string kSchema = "com.corvane.desktop.Credential";

// Builds the raw item the vault is expected to write. Label and target are key + "." + service, so
// "llm/LLM_MODEL" under "Corvane" gives "llm/LLM_MODEL.Corvane", and the key itself goes in the
// "user" attribute.
RawItem vault_item(const std::string& service, const std::string& key, const std::string& value) {
  const std::string target = key + "." + service;
  return RawItem{target, {{"service", service}, {"target", target}, {"user", key}, {"xdg:schema", kSchema}}, value};
}

// Builds a successful read explicitly with in_place, so found(std::nullopt) means "read succeeded,
// key absent" rather than an error.
std::expected<std::optional<std::string>, std::string> found(std::optional<std::string> value) {
  return std::expected<std::optional<std::string>, std::string>(std::in_place, std::move(value));
}

class VaultKeyring : public testing::Test {
 protected:
  void SetUp() override {
    // Every test starts on a reset daemon, and the old proxy is dropped so libsecret reconnects to
    // it.
    PrivateKeyring::current().reset();
    secret_service_disconnect();  // the shared proxy belonged to the previous daemon
  }
};

TEST_F(VaultKeyring, EveryValueIsOneItemOfOurSchema) {
  ASSERT_TRUE(vault_set_transactional("llm/LLM_MODEL", "model-x"));
  // After a transactional set the journal item is gone again, so exactly one item, the value
  // itself, is left in the keyring.
  EXPECT_EQ(test::raw_list_items(), std::vector<RawItem>{vault_item("Corvane", "llm/LLM_MODEL", "model-x")});

  // What a user sees with the keyring's own tool (it prints the attributes on stderr).
  const auto shown = test::run_program({"secret-tool", "search", "--all", "target", "llm/LLM_MODEL.Corvane"});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  // Both streams are searched because secret-tool prints the attributes on stderr and the secret
  // on stdout.
  const std::string text = shown.out + shown.err;
  for (const char* line : {"label = llm/LLM_MODEL.Corvane", "secret = model-x", "schema = com.corvane.desktop.Credential",
                           "attribute.target = llm/LLM_MODEL.Corvane", "attribute.service = Corvane",
                           "attribute.user = llm/LLM_MODEL"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

TEST_F(VaultKeyring, ValuesRoundTripAsUtf8) {
  // The values are an embedded NUL, non-ASCII text with an emoji, the empty string, and 1278 ASCII
  // plus one emoji. The emoji counts as 2 UTF-16 units, so the last value is exactly 1280 units,
  // the largest accepted.
  const std::string values[] = {std::string("a\0b", 3), "pässwörd-😀", "", std::string(1278, 'x') + "😀"};
  for (const auto& value : values) {
    ASSERT_TRUE(vault_set("gateway/EMAIL_PASSWORD", value));
    EXPECT_EQ(vault_get("gateway/EMAIL_PASSWORD"), found(value));
    // The raw lookup bypasses the vault, proving the bytes are stored unchanged and not only
    // returned unchanged.
    EXPECT_EQ(test::raw_lookup("Corvane", "gateway/EMAIL_PASSWORD"), value);
  }
}

TEST_F(VaultKeyring, OverlongValuesAreRefusedWithoutAStoreCall) {
  // The real keyring backend is wrapped with no fault rules, so the wrapper only records the calls
  // that reach it.
  auto faulting = std::make_shared<test::FaultingBackend>(make_keyring_backend(), test::FaultingBackend::Options{});
  // The previous backend is kept so it can be put back at the end.
  auto previous = replace_vault_backend(faulting);
  // 1279 ASCII plus a two-unit emoji is 1281 UTF-16 units, one over the limit.
  EXPECT_EQ(vault_set("llm/LLM_API_KEY", std::string(1279, 'x') + "😀"),
            std::unexpected(std::string("vault operation failed: the value is longer than 1280 UTF-16 code units")));
  EXPECT_EQ(vault_set("llm/LLM_API_KEY", "\xC3\x28"),
            std::unexpected(std::string("vault operation failed: the value is not valid UTF-8")));
  // An empty trace shows that both refusals happen before any backend call.
  EXPECT_TRUE(faulting->trace().empty());
  replace_vault_backend(previous);
  // Checked after the real backend is back, so this lists the actual keyring contents.
  EXPECT_TRUE(test::raw_list_items().empty());
}

TEST_F(VaultKeyring, StoredBytesThatAreNotUtf8ReadAsAnError) {
  // raw_store bypasses the vault's own checks to plant bytes it would refuse to write. The read
  // must answer an error, not the bytes and not absent.
  test::raw_store("Corvane", "llm/LLM_API_KEY", "\xFF\xFE\x00\x41");
  EXPECT_EQ(vault_get("llm/LLM_API_KEY"),
            std::unexpected(std::string("vault operation failed: the stored value is not valid UTF-8")));
}

// Both kinds of locked keyring: locked while the daemon runs (items listed
// locked, without secrets) and loaded locked after a restart (items hidden).
class LockedKeyring : public VaultKeyring, public testing::WithParamInterface<const char*> {
 protected:
  // The test parameter chooses how the keyring gets locked, so each test of this suite runs once
  // per kind of lock.
  void lock() {
    if (std::string(GetParam()) == "locked-at-run-time") {
      PrivateKeyring::current().lock_default_collection();
    } else {
      PrivateKeyring::current().restart_daemon(KeyringStart::Locked);
    }
  }
};

TEST_P(LockedKeyring, AnswersUnavailableNeverAbsentOrSuccess) {
  test::raw_store("Corvane", "app/AUTH_EMAIL", "me@example.test");
  test::raw_store("Corvane Broker Connections", "0123456789abcdef0123456789abcdef", "{}");
  // Snapshot taken while unlocked, to prove afterwards that nothing was changed or deleted.
  const auto before = test::raw_list_items();
  lock();
  const std::string unavailable_prefix = "platform secret store unavailable: ";
  // A key that was never stored is included because a locked keyring must not let it read as
  // absent.
  for (const char* key : {"app/AUTH_EMAIL", "app/NEVER_STORED"}) {
    SCOPED_TRACE(key);
    auto read = vault_get(key);
    // ASSERT stops the loop before read.error() is touched on a successful read. The message shows
    // what was read instead.
    ASSERT_FALSE(read) << "read as " << read->value_or("absent");
    // Reads carry the exact locked reason, while deletes and sets below are only held to the
    // unavailable prefix.
    EXPECT_EQ(read.error(), VaultError::unavailable("the default keyring is locked").display());
    auto removed = vault_delete(key);
    ASSERT_FALSE(removed);
    EXPECT_TRUE(removed.error().starts_with(unavailable_prefix)) << removed.error();
  }
  auto stored = vault_set("app/AUTH_EMAIL", "other");
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().starts_with(unavailable_prefix)) << stored.error();
  // The locked and transactional entry points answer the recovery refusal instead of the
  // unavailable text.
  EXPECT_EQ(vault_get_locked("app/AUTH_EMAIL"), std::unexpected("vault operation failed: " + kRecovery));
  EXPECT_EQ(vault_set_transactional("app/AUTH_EMAIL", "other"), std::unexpected(kRecovery));
  // Inventory, per-service enumeration and purge all fail with the same inventory text, so purge
  // deletes nothing on a locked keyring.
  EXPECT_EQ(enumerate_vault_inventory("Corvane"), std::unexpected(std::string(kInventoryFailedText)));
  EXPECT_EQ(enumerate_service_items("Corvane Broker Connections"), std::unexpected(std::string(kInventoryFailedText)));
  EXPECT_EQ(purge_credential_services(), std::unexpected(std::string(kInventoryFailedText)));

  // Unlocking through a restart makes the items visible again for the comparison with the earlier
  // snapshot.
  PrivateKeyring::current().restart_daemon(KeyringStart::Unlocked);
  EXPECT_EQ(test::raw_list_items(), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LockedKeyring, testing::Values("locked-at-run-time", "loaded-locked"),
                         [](const auto& info) {
                           return std::string(info.param) == "locked-at-run-time" ? std::string("LockedAtRunTime")
                                                                                  : std::string("LoadedLocked");
                         });

TEST_F(VaultKeyring, SurvivesADaemonRestartUnderTheRunningProcess) {
  // Unlike the fixture tests, no secret_service_disconnect is called between the restarts here.
  // The vault must keep answering on its own after each new daemon starts.
  ASSERT_TRUE(vault_set("llm/LLM_MODEL", "before"));
  EXPECT_EQ(vault_get("llm/LLM_MODEL"), found("before"));
  PrivateKeyring::current().restart_daemon(KeyringStart::Unlocked);
  EXPECT_EQ(vault_get("llm/LLM_MODEL"), found("before"));
  ASSERT_TRUE(vault_set("llm/LLM_MODEL", "after"));
  PrivateKeyring::current().restart_daemon(KeyringStart::Unlocked);
  // The delete happens right after a restart and must succeed. The read after it is a successful
  // absent, not an error.
  EXPECT_TRUE(vault_delete("llm/LLM_MODEL"));
  EXPECT_EQ(vault_get("llm/LLM_MODEL"), found(std::nullopt));
}

TEST_F(VaultKeyring, NoSessionBusIsUnavailableWithTheReason) {
  test::ProgramOptions options;
  // With no session bus and no display, the child cannot reach any secret service.
  options.env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
  options.env["DISPLAY"] = std::nullopt;
  const auto result =
      test::run_program({(test::bin_dir() / "vault_crash_child").string(), "read", "none", "0"}, options);
  // Exit code 0 because the child reports the vault's answer on stdout instead of failing.
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("platform secret store unavailable: ")) << result.out;
  // The hint must come after the prefix with text between them, which requires a reason before ".
  // On Linux unlock".
  EXPECT_GT(result.out.find(". On Linux unlock"), std::string("platform secret store unavailable: ").size());
  EXPECT_EQ(result.err, "");  // GLib's own messages go to the diagnostic log
}

TEST_F(VaultKeyring, RemovingABadJournalWithSecretToolUnlocksTheVault) {
  // A journal holding "{}" cannot be used for recovery, which leaves the vault refusing until the
  // journal is removed.
  test::raw_store("Corvane", "host/credential-transaction-v1", "{}");
  test::raw_store("Corvane", "app/AUTH_EMAIL", "me@example.test");
  EXPECT_EQ(vault_get_locked("app/AUTH_EMAIL"), std::unexpected("vault operation failed: " + kRecovery));
  // The second attempt gets the same refusal, so a failed recovery does not clear the journal by
  // itself.
  EXPECT_EQ(vault_get_locked("app/AUTH_EMAIL"), std::unexpected("vault operation failed: " + kRecovery));
  const auto cleared =
      test::run_program({"secret-tool", "clear", "target", "host/credential-transaction-v1.Corvane"});
  ASSERT_EQ(cleared.exit_code, 0) << cleared.err;
  // Once the journal is gone, the locked read succeeds at once without any other step.
  EXPECT_EQ(vault_get_locked("app/AUTH_EMAIL"), found("me@example.test"));
}

TEST_F(VaultKeyring, InventoryListsOnlyTheServicesOwnItems) {
  test::raw_store("Corvane", "app/AUTH_EMAIL", "me@example.test");
  // These seeds set the edges: an upper-case "CORVANE" service, an empty key, the broker service,
  // an acceptance-namespaced service and an item without our schema.
  test::raw_store_attributes("x.CORVANE", "CORVANE", "x", "upper");
  test::raw_store_attributes(".Corvane", "Corvane", "", "empty key");
  test::raw_store("Corvane Broker Connections", "b", "broker");
  test::raw_store("Corvane.acceptance.0123456789abcdef0123456789abcdef", "llm/LLM_MODEL", "acceptance");
  test::raw_store_foreign("other.Corvane", "foreign");
  auto listed = enumerate_vault_inventory("Corvane");
  ASSERT_TRUE(listed) << listed.error();
  // Results are keyed by entry.key, so the comparison does not depend on the order the daemon
  // lists items in.
  std::map<std::string, std::pair<std::string, std::string>> by_key;
  for (const auto& entry : *listed) by_key[entry.key] = {entry.value, entry.target};
  // The upper-case twin and the empty key are listed. The broker, acceptance and foreign items are
  // not.
  const std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"", {"empty key", ".Corvane"}},
      {"app/AUTH_EMAIL", {"me@example.test", "app/AUTH_EMAIL.Corvane"}},
      {"x", {"upper", "x.CORVANE"}},
  };
  EXPECT_EQ(by_key, expected);
}

// The broker cleanup's reading: the daemon matches the service, so a twin
// written in another case, another service's item with a lookalike target and
// an acceptance run's service are not among them.
TEST_F(VaultKeyring, ServiceItemsAreThoseStoredUnderExactlyThatService) {
  test::raw_store("Corvane Broker Connections", "b", "broker");
  test::raw_store("Corvane Broker Connections", "pending-revocation-x", "pending");
  // This upper-case twin contrasts with vault inventory, which lists the "CORVANE" item. Here it
  // must be left out.
  test::raw_store_attributes("u.CORVANE BROKER CONNECTIONS", "CORVANE BROKER CONNECTIONS", "u", "upper twin");
  test::raw_store("Corvane", "app/AUTH_EMAIL", "me@example.test");
  test::raw_store("Corvane Broker Connections.acceptance.0123456789abcdef0123456789abcdef", "a", "acceptance");
  // Only the service attribute decides membership. This item's target ends in the broker service
  // but its service is "Other".
  test::raw_store_attributes("o.Corvane Broker Connections", "Other", "o", "other service");
  auto listed = enumerate_service_items("Corvane Broker Connections");
  ASSERT_TRUE(listed) << listed.error();
  std::map<std::string, std::pair<std::string, std::string>> by_key;
  for (const auto& entry : *listed) by_key[entry.key] = {entry.value, entry.target};
  const std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"b", {"broker", "b.Corvane Broker Connections"}},
      {"pending-revocation-x", {"pending", "pending-revocation-x.Corvane Broker Connections"}},
  };
  EXPECT_EQ(by_key, expected);

  // One value that is not UTF-8 makes the whole enumeration fail rather than being skipped.
  test::raw_store("Corvane Broker Connections", "bad", "\xFF");
  EXPECT_EQ(enumerate_service_items("Corvane Broker Connections"),
            std::unexpected(std::string(kInventoryUnreadableText)));
}

TEST_F(VaultKeyring, PurgeDeletesBothServicesAndNothingElse) {
  test::raw_store("Corvane", "app/AUTH_EMAIL", "me@example.test");
  test::raw_store("Corvane", "llm/LLM_API_KEY", "sk");
  test::raw_store_attributes("x.CORVANE", "CORVANE", "x", "upper");
  test::raw_store("Corvane Broker Connections", "b", "broker");
  test::raw_store("Corvane.acceptance.0123456789abcdef0123456789abcdef", "llm/LLM_MODEL", "acceptance");
  // The purge must delete the two product services and the upper-case twin while leaving the
  // foreign and acceptance items.
  test::raw_store_foreign("other", "foreign");
  ASSERT_TRUE(purge_credential_services());
  const auto left = test::raw_list_items();
  // Relies on raw_list_items ordering the two survivors with the foreign item first.
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].label, "foreign other");
  EXPECT_EQ(left[1], vault_item("Corvane.acceptance.0123456789abcdef0123456789abcdef", "llm/LLM_MODEL", "acceptance"));
}

TEST_F(VaultKeyring, PurgeStopsBeforeAServiceWithAnUnreadableItem) {
  test::raw_store("Corvane", "app/AUTH_EMAIL", "me@example.test");
  // The unreadable value sits in the same service as a readable one.
  test::raw_store("Corvane", "llm/LLM_API_KEY", "\xFF");
  const auto before = test::raw_list_items();
  EXPECT_EQ(purge_credential_services(), std::unexpected(std::string(kInventoryUnreadableText)));
  // Even the readable app/AUTH_EMAIL is still there, so purge checks every item before deleting
  // any.
  EXPECT_EQ(test::raw_list_items(), before);
}

TEST_F(VaultKeyring, AcceptanceModeWritesOnlyUnderTheNamespacedServices) {
  const std::string ns = "0123456789abcdef0123456789abcdef";
  test::TempDir root;
  // The data directory name and the ".acceptance-namespace" file inside it both carry the same
  // namespace.
  const auto data = root.path() / ("corvane-acceptance-" + ns);
  std::filesystem::create_directory(data);
  std::ofstream(data / ".acceptance-namespace") << ns;
  test::ProgramOptions options;
  options.env["CORVANE_ACCEPTANCE"] = "1";
  options.env["CORVANE_ACCEPTANCE_NAMESPACE"] = ns;
  options.env["CORVANE_DATA_DIR"] = data.string();
  const auto result = test::run_program(
      {(test::bin_dir() / "vault_crash_child").string(), "write", "none", "0", "--acceptance=full"}, options);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The child prints "ok" and the broker service name it would use, which also carries the
  // ".acceptance.<ns>" suffix.
  EXPECT_EQ(result.out, "ok\nCorvane Broker Connections.acceptance." + ns + "\n");
  // The only item in the keyring is under the namespaced product service, and nothing is written
  // under plain "Corvane".
  EXPECT_EQ(test::raw_list_items(),
            std::vector<RawItem>{vault_item("Corvane.acceptance." + ns, "llm/LLM_MODEL", "model-child")});
}

}  // namespace
}  // namespace corvane::secrets

namespace corvane::secrets {
namespace {

// The start-up switch as a user meets it, on a keyring seeded with secret-tool.
class PurgeSwitch : public VaultKeyring {
 protected:
  // The values reach sh as $0, $1 and $2 rather than being pasted into the script, so spaces in a
  // service name stay in one argument. printf pipes the secret on stdin, and the label is the
  // target.
  static void seed_with_secret_tool(const std::string& target, const std::string& service, const std::string& user) {
    test::ProgramOptions options;
    const auto stored = test::run_program({"sh", "-c", "printf secret | secret-tool store --label=\"$0\" "
                                                       "xdg:schema com.corvane.desktop.Credential target \"$0\" "
                                                       "service \"$1\" user \"$2\"",
                                           target, service, user},
                                          options);
    ASSERT_EQ(stored.exit_code, 0) << stored.err;
  }
  void SetUp() override {
    VaultKeyring::SetUp();
    seed_with_secret_tool("app/AUTH_EMAIL.Corvane", "Corvane", "app/AUTH_EMAIL");
    seed_with_secret_tool("llm/LLM_API_KEY.Corvane", "Corvane", "llm/LLM_API_KEY");
    // An item stored under the upper-case service, which the purge is expected to delete as well.
    seed_with_secret_tool("x.CORVANE", "CORVANE", "x");
    seed_with_secret_tool("0123456789abcdef0123456789abcdef.Corvane Broker Connections", "Corvane Broker Connections",
                          "0123456789abcdef0123456789abcdef");
    seed_with_secret_tool("llm/LLM_MODEL.Corvane.acceptance.0123456789abcdef0123456789abcdef",
                          "Corvane.acceptance.0123456789abcdef0123456789abcdef", "llm/LLM_MODEL");
    // An item without our schema attribute that the purge must leave alone. With the five above,
    // the keyring holds six items.
    const auto foreign = test::run_program({"sh", "-c", "printf other | secret-tool store --label=foreign app other"});
    ASSERT_EQ(foreign.exit_code, 0) << foreign.err;
  }
  static test::ProgramResult purge(test::ProgramOptions options = {}) {
    // Runs the product binary itself with the purge switch, as a user would.
    return test::run_program({(test::bin_dir() / "corvane").string(), "--purge-user-data"}, options);
  }
  static std::vector<std::string> labels_left() {
    std::vector<std::string> labels;
    // Labels are kept in the order raw_list_items returns them, which the expectations below
    // depend on.
    for (const auto& item : test::raw_list_items()) labels.push_back(item.label);
    return labels;
  }
};

TEST_F(PurgeSwitch, DeletesBothServicesSilently) {
  // Acceptance variables do not matter to the purge, not even refused ones.
  test::ProgramOptions options;
  options.env["CORVANE_ACCEPTANCE"] = "1";
  // Only the acceptance switch is set, without a namespace, so the purge still runs.
  const auto result = purge(options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  // The two Corvane services and the upper-case twin are gone. Only the foreign item and the
  // acceptance-namespaced item remain.
  EXPECT_EQ(labels_left(), (std::vector<std::string>{"foreign", "llm/LLM_MODEL.Corvane.acceptance.0123456789abcdef0123456789abcdef"}));
}

TEST_F(PurgeSwitch, LockedKeyringFailsSilentlyAndDeletesNothing) {
  const auto before = labels_left();
  PrivateKeyring::current().lock_default_collection();
  const auto result = purge();
  // A locked keyring gives exit code 1 with nothing on either stream.
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  // Unlocking is needed only so the test can list the labels that are still there.
  PrivateKeyring::current().restart_daemon(KeyringStart::Unlocked);
  EXPECT_EQ(labels_left(), before);
  // Guards the comparison: all six seeded items must have been present before the purge.
  EXPECT_EQ(before.size(), 6u);
}

TEST_F(PurgeSwitch, NoSessionBusFailsSilently) {
  test::ProgramOptions options;
  // The bus is removed only for the child, so the test itself can still list the six items
  // afterwards.
  options.env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
  options.env["DISPLAY"] = std::nullopt;
  const auto result = purge(options);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(labels_left().size(), 6u);
}

}  // namespace
}  // namespace corvane::secrets
