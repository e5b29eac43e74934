// The plugin rearm after a core start, against a stand-in serving the test's
// own catalogue: which entries get their stored key handed back, and how.
#include "core_host_harness.hpp"
#include "secrets/plugin_keys.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;

json entry(const std::string& id, json members) {
  members["id"] = id;
  return members;
}

// Each catalogue entry isolates one condition. Only alpha, which is installed, enabled, takes an
// api_key and has a stored key, gets a credentials request. Only beta, which is not installed,
// gets an install request.
TEST_F(CoreHostTest, PluginRearmHandsBackOnlyTheKeysOfEntriesThatTakeOne) {
  const json api_key = {{"type", "api_key"}};
  const json catalogue = {
      {"plugins", json::array({
                      entry("alpha", {{"installed", true}, {"enabled", true}, {"auth", api_key}}),  // credentials
                      entry("beta", {{"installed", false}, {"auth", api_key}}),                     // install
                      entry("gamma", {{"installed", true}, {"removed", true}, {"auth", api_key}}),  // removed
                      entry("delta", {{"installed", true}, {"enabled", false}, {"auth", api_key}}), // turned off
                      entry("epsilon", {{"installed", true}, {"auth", {{"type", "none"}}}}),        // takes no key
                      entry("zeta", {{"installed", true}, {"auth", {{"type", "broker"}}}}),         // a broker's
                      entry("eta", {{"installed", true}}),                                          // no auth type
                      entry("theta", {{"installed", true}, {"auth", api_key}}),                     // no stored key
                      entry("Not An Id", {{"installed", true}, {"auth", api_key}}),                 // not an id
                  })}};
  CoreHostApp host(json{{"default", {{"record", true}, {"answer_bodies", {{"plugins.list", catalogue}}}}}});
  sign_in(host.host());
  // Keys are stored for seven ids. Theta and the invalid id get none, so theta tests the
  // missing-key case.
  for (const char* id : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta"}) {
    ASSERT_TRUE(secrets::plugin_key_set(id, std::string("key-") + id));
  }
  ASSERT_EQ(shown(host.call("core_ensure_started")), "answer null");
  // Rearm runs after the start has already been answered, so the test waits for its event before
  // reading the request log.
  ASSERT_TRUE(eventually([&] { return host.count("plugins://rearm") > 0; }));

  std::vector<std::string> handed;
  // Each record holds the request line as "head" and the body as a string, which is parsed here.
  // Requests other than credentials and install are skipped.
  for (const auto& record : standin_records("requests.jsonl")) {
    const std::string head = record.value("head", "");
    const bool credentials = head.starts_with("POST /plugins/credentials ");
    const bool install = head.starts_with("POST /plugins/install ");
    if (!credentials && !install) continue;
    const auto body = json::parse(record["body"].get<std::string>());
    handed.push_back((credentials ? "credentials " : "install ") + body.value("id", "?") + " " +
                     body.value("credential", "?"));
    if (credentials) EXPECT_EQ(body["probe"], true);
    if (install) EXPECT_EQ(body["enabled"], true);
  }
  // The order matches the catalogue order, and no other entry produced a request.
  EXPECT_EQ(handed, (std::vector<std::string>{"credentials alpha key-alpha", "install beta key-beta"}));
  const auto rearm = host.events("plugins://rearm");
  ASSERT_EQ(rearm.size(), 1u);
  // Exactly one rearm event is emitted, with no failures, because both requests that were sent
  // succeeded.
  EXPECT_EQ(rearm[0].payload, (json{{"failures", json::array()}}));
}

}  // namespace
}  // namespace corvane::test
