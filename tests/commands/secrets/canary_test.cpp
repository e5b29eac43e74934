// One unique value saved through every command that takes a secret never
// shows up in an answer, an event or a log file, and reaches the core only
// under a name the core may see.
#include <algorithm>
#include <string>
#include <vector>

#include "secret_harness.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;

TEST_F(SecretTest, ACanaryOnlyReachesTheCoreUnderVisibleNames) {
  const std::string canary = "canary-7f3a9c1e5b";
  // A provider is stored and the core stub made ready before any secret is written.
  put("llm/LLM_PROVIDER", "p");
  make_core_ready();
  std::vector<commands::CommandOutcome> outcomes;
  outcomes.push_back(call("secret_set", {{"scope", "gateway"}, {"name", "EMAIL_PASSWORD"}, {"value", canary}}));
  outcomes.push_back(call("secret_set_many", {{"scope", "voice"}, {"values", {{"VOICE_GEMINI_API_KEY", canary}}}}));
  outcomes.push_back(call("secret_set_many", {{"scope", "llm"}, {"values", {{"LLM_API_KEY", canary}}}}));
  outcomes.push_back(call("llm_provider_key_set", {{"provider", "q"}, {"key", canary}}));
  outcomes.push_back(call("llm_provider_keys"));
  outcomes.push_back(call("gateway_values"));
  outcomes.push_back(call("secret_status", {{"scope", "gateway"}, {"names", {"EMAIL_PASSWORD"}}}));
  // Each answer must succeed, and its shown text must not contain the canary.
  for (const auto& outcome : outcomes) {
    const auto text = shown(outcome);
    EXPECT_TRUE(outcome) << text;
    EXPECT_EQ(text.find(canary), std::string::npos) << text;
  }
  // Emitted events and every regular file under the logs directory are searched for the canary
  // too.
  for (const auto& event : app->events()) EXPECT_EQ(event.payload.dump().find(canary), std::string::npos);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(logs_dir())) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(read_file(entry.path()).find(canary), std::string::npos) << entry.path();
  }

  // In the config bodies sent to the core, the canary may appear only under these three names, so
  // the key set through llm_provider_key_set must not show up under any other name.
  const std::vector<std::string> visible = {"EMAIL_PASSWORD", "VOICE_GEMINI_API_KEY", "LLM_API_KEY"};
  const auto bodies = core.config_bodies();
  ASSERT_FALSE(bodies.empty());
  for (const auto& body : bodies) {
    // value("set", array) tolerates bodies that have no set list; each entry's values object maps
    // names to values.
    for (const auto& entry : json::parse(body).value("set", json::array())) {
      for (const auto& [name, value] : entry["values"].items()) {
        if (value == canary) {
          EXPECT_NE(std::find(visible.begin(), visible.end(), name), visible.end()) << name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvane::test
