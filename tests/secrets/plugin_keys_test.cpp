// Plugin ids, their vault keys, the pause marker and the audit lines of a set
// or delete.
#include <gtest/gtest.h>

#include "memory_vault.hpp"
#include "secrets/plugin_keys.hpp"
#include "secrets/transaction.hpp"

namespace corvane::secrets {
namespace {

// The accepted ids pin the rule: a lower-case letter or digit first, then lower-case letters,
// digits, '-', '.' or '_', up to 64 characters. "9-._" shows punctuation is fine after the first
// character.
TEST(PluginIds, Rule) {
  for (const std::string& id : std::vector<std::string>{"0", "a", "z9", "my-plugin.v2_x", std::string(64, 'a'), "9-._"}) {
    EXPECT_TRUE(is_valid_plugin_id(id)) << id;
  }
  // Refused ids: empty, any upper case, leading punctuation, space, slash, 65 characters and
  // non-ASCII bytes.
  for (const std::string& id : std::vector<std::string>{"", "A", "-x", ".x", "_x", "aB", "a b", "a/b", std::string(65, 'a'), "\xC3\xA9"}) {
    EXPECT_FALSE(is_valid_plugin_id(id)) << id;
  }
}

TEST(PluginIds, KeyNames) {
  // Two plugin ids map onto existing fundamentals credentials. Every other valid id gets its own
  // "plugin/<id>" key.
  EXPECT_EQ(plugin_key_name("indianapi"), "fundamentals/FUNDAMENTALS_INDIANAPI_API_KEY");
  EXPECT_EQ(plugin_key_name("genka"), "fundamentals/FUNDAMENTALS_GENKA_API_KEY");
  EXPECT_EQ(plugin_key_name("news-feed"), "plugin/news-feed");
  // An invalid id is an error from key naming itself, before any vault access.
  EXPECT_EQ(plugin_key_name("Bad"), std::unexpected(VaultError::message("'Bad' is not a plugin id")));
}

TEST(PluginKeys, SaveResumesAndDeleteRemovesTheMarker) {
  test::MemoryVault vault;
  // A pause marker is planted first to show that saving a key removes it.
  vault.put("plugin/news.disabled", "1");
  ASSERT_TRUE(plugin_key_set("news", "key-1"));
  EXPECT_EQ(vault.value("plugin/news"), "key-1");
  EXPECT_EQ(vault.value("plugin/news.disabled"), std::nullopt);
  // The active read succeeds only because the marker is gone.
  EXPECT_EQ(plugin_key_get_active("news"), test::text_read("key-1"));

  ASSERT_TRUE(plugin_key_set_enabled("news", false));
  // Pausing writes "1" to the marker but keeps the key itself.
  EXPECT_EQ(vault.value("plugin/news.disabled"), "1");
  EXPECT_EQ(vault.value("plugin/news"), "key-1");
  EXPECT_EQ(plugin_key_get_active("news"), test::text_read(std::nullopt));  // paused reads as absent
  ASSERT_TRUE(plugin_key_set_enabled("news", true));
  EXPECT_EQ(plugin_key_get_active("news"), test::text_read("key-1"));

  ASSERT_TRUE(plugin_key_set_enabled("news", false));
  // Deleting a paused plugin also removes its marker, so nothing is left for that id.
  ASSERT_TRUE(plugin_key_delete("news"));
  EXPECT_EQ(vault.value("plugin/news"), std::nullopt);
  EXPECT_EQ(vault.value("plugin/news.disabled"), std::nullopt);
}

TEST(PluginKeys, SpecialPluginsShareTheFundamentalsKeys) {
  test::MemoryVault vault;
  ASSERT_TRUE(plugin_key_set("indianapi", "ia"));
  ASSERT_TRUE(plugin_key_set("genka", "gk"));
  EXPECT_EQ(vault.value("fundamentals/FUNDAMENTALS_INDIANAPI_API_KEY"), "ia");
  EXPECT_EQ(vault.value("fundamentals/FUNDAMENTALS_GENKA_API_KEY"), "gk");
  // The special ids never create any "plugin/" item, neither a key nor a marker.
  for (const auto& [target, stored] : vault.memory().snapshot()) {
    EXPECT_FALSE(target.starts_with("plugin/")) << target;
  }
}

TEST(PluginKeys, Errors) {
  test::MemoryVault vault;
  // Id errors are plain messages without the vault prefix, and they come before the vault is
  // touched.
  EXPECT_EQ(plugin_key_set("-x", "k"), std::unexpected(std::string("'-x' is not a plugin id")));
  EXPECT_EQ(plugin_key_get_active(""), std::unexpected(std::string("'' is not a plugin id")));
  // Locking the in-memory store makes every plugin operation answer the recovery refusal,
  // including enabling.
  vault.memory().set_locked(true);
  const std::string locked = "vault operation failed: " + std::string(kRecoveryRefusedText);
  EXPECT_EQ(plugin_key_set("news", "k"), std::unexpected(locked));
  EXPECT_EQ(plugin_key_delete("news"), std::unexpected(locked));
  EXPECT_EQ(plugin_key_set_enabled("news", true), std::unexpected(locked));
  EXPECT_EQ(plugin_key_get_active("news"), std::unexpected(locked));
}

}  // namespace
}  // namespace corvane::secrets
