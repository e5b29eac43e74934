// The plugin commands against the hydrated stand-in, which echoes what it was
// sent ({"body", "op", ...}), with the plugin keys in the test keyring.
#include "core_host_harness.hpp"
#include "secrets/plugin_keys.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;

std::optional<std::string> active_key(const std::string& id) {
  auto key = secrets::plugin_key_get_active(id);
  if (!key) throw std::runtime_error(key.error());
  return *key;
}

// The readiness gate is checked before the arguments: even an invalid id gets the core-starting
// error when no core has been started.
TEST_F(CoreHostTest, PluginCommandsWithoutAReadyCoreAnswerTheGate) {
  CoreHostApp host;
  sign_in(host.host());
  EXPECT_EQ(shown(host.call("plugin_recheck", {{"id", "Not Valid"}})), R"(error "The research core is still starting.")");
}

class PluginCommandsTest : public CoreHostTest {
 protected:
  void SetUp() override {
    CoreHostTest::SetUp();
    host = std::make_unique<CoreHostApp>();
    sign_in(host->host());
    ASSERT_EQ(shown(host->call("core_ensure_started")), "answer null");
  }
  // The app is destroyed at the end of each test, so no state carries over into the next one.
  void TearDown() override { host.reset(); }
  // The op and body the core received, as its echo reports them.
  std::string sent(const commands::CommandOutcome& answer) {
    // Errors are JSON-dumped, so a text error appears in quotes after "error", as in the expected
    // strings.
    if (!answer) return "error " + answer.error().dump();
    return (*answer)["op"].get<std::string>() + " " + (*answer)["body"].dump();
  }
  std::unique_ptr<CoreHostApp> host;
};

TEST_F(PluginCommandsTest, SendTheBodiesTheCoreExpects) {
  struct Case {
    std::string command;
    json args;
    std::string expected;
  };
  // What the commands build: install takes the manifest out of the preview and adds a null
  // confirmation when none is given. A manifest id must be a string and the preview must be an
  // object. Connect probes an installed plugin when the key is empty, and installs by id
  // otherwise. Recheck forces a probe. Update needs an object of fields, and the command's own id
  // replaces any "id" inside those fields.
  const std::vector<Case> cases = {
      {"plugin_preview", {{"body", {{"anything", 1}}}}, R"(plugins.preview {"anything":1})"},
      {"plugin_install", {{"preview", {{"manifest", {{"id", "acme"}}}}}}, R"(plugins.install {"confirmation":null,"manifest":{"id":"acme"}})"},
      {"plugin_install", {{"preview", {{"manifest", {{"id", 5}}}}}}, R"(error "Invalid plugin preview.")"},
      {"plugin_install", {{"preview", json::array()}}, R"(error "Invalid plugin preview.")"},
      {"plugin_connect", {{"id", "acme"}, {"installed", true}, {"key", ""}}, R"(plugins.probe {"id":"acme"})"},
      {"plugin_connect", {{"id", "acme"}, {"installed", false}}, R"(plugins.install {"id":"acme"})"},
      {"plugin_connect", {{"id", "Bad Id"}, {"installed", false}}, R"(error "That plugin id is not valid.")"},
      {"plugin_recheck", {{"id", "acme"}}, R"(plugins.probe {"force":true,"id":"acme"})"},
      {"plugin_update", {{"id", "acme"}, {"fields", json::array()}}, R"(error "Plugin changes must be an object.")"},
      {"plugin_update", {{"id", "acme"}, {"fields", {{"enabled", "true"}, {"id", "other"}}}}, R"(plugins.update {"enabled":"true","id":"acme"})"},
      {"plugin_remove", {{"id", "acme"}, {"needsKey", false}}, R"(plugins.remove {"id":"acme"})"},
  };
  // The command and its arguments are printed with a failure, so the failing row can be
  // identified.
  for (const auto& c : cases) EXPECT_EQ(sent(host->call(c.command, c.args)), c.expected) << c.command << " " << c.args.dump();
}

// Follows one plugin's stored key through connect, pause, resume, both kinds of remove and
// install, checking the keyring after each core call.
TEST_F(PluginCommandsTest, KeysAreStoredPausedAndRemovedAroundTheCoreCalls) {
  // A connect that carries a key sends it as the credential with a probe, and leaves the key
  // stored as active.
  EXPECT_EQ(sent(host->call("plugin_connect", {{"id", "acme"}, {"installed", true}, {"key", "k1"}})),
            R"(plugins.credentials {"credential":"k1","id":"acme","probe":true})");
  EXPECT_EQ(active_key("acme"), "k1");

  // A credential passed in the update fields is removed from the body. Disabling the plugin pauses
  // its stored key instead of deleting it.
  EXPECT_EQ(sent(host->call("plugin_update", {{"id", "acme"}, {"fields", {{"enabled", false}, {"credential", "x"}}}})),
            R"(plugins.update {"enabled":false,"id":"acme"})");
  EXPECT_EQ(active_key("acme"), std::nullopt);  // paused

  // Re-enabling the plugin makes the same paused key "k1" active again.
  EXPECT_EQ(sent(host->call("plugin_update", {{"id", "acme"}, {"fields", {{"enabled", true}}}})),
            R"(plugins.update {"enabled":true,"id":"acme"})");
  EXPECT_EQ(active_key("acme"), "k1");

  // A remove with needsKey false leaves the stored key alone; only needsKey true deletes it.
  EXPECT_EQ(sent(host->call("plugin_remove", {{"id", "acme"}, {"needsKey", false}})), R"(plugins.remove {"id":"acme"})");
  EXPECT_EQ(active_key("acme"), "k1");
  EXPECT_EQ(sent(host->call("plugin_remove", {{"id", "acme"}, {"needsKey", true}})), R"(plugins.remove {"id":"acme"})");
  EXPECT_EQ(active_key("acme"), std::nullopt);

  // An install carrying a key sends it as the credential together with the preview's confirmation,
  // and stores it as the new active key "k2".
  EXPECT_EQ(sent(host->call("plugin_install", {{"preview", {{"manifest", {{"id", "acme"}}}, {"confirmation", "yes"}}}, {"key", "k2"}})),
            R"(plugins.install {"confirmation":"yes","credential":"k2","manifest":{"id":"acme"}})");
  EXPECT_EQ(active_key("acme"), "k2");
}

}  // namespace
}  // namespace corvane::test
