/*
 * Keeps a running core's credentials in step with the vault. rehydrate_core_secrets builds the
 * full runtime config on the blocking pool and merges any extra drop map into it. It then posts
 * the config to the core, audits each outcome and emits the secrets-changed event on success.
 * post_core_drop sends only a drop map for one name. Both go through core::post_runtime_config,
 * and rehydration does nothing when no core connection exists.
 */
#include "secrets/core_rehydration.hpp"

#include <algorithm>

#include "app/async_runtime.hpp"
#include "core/core_connection_gate.hpp"
#include "core/core_events.hpp"
#include "core/runtime_config_post.hpp"
#include "secrets/audit.hpp"
#include "secrets/credential_job.hpp"
#include "secrets/runtime_config.hpp"
#include "text/concat.hpp"

namespace corvane::secrets {

std::vector<std::string> core_drop_names(std::string_view name) {
  std::vector<std::string> names{std::string(name)};
  // The voice key takes its model name with it in the same drop.
  if (name == "VOICE_GEMINI_API_KEY") names.emplace_back("VOICE_GEMINI_MODEL");
  return names;
}

void merge_drop_map(nlohmann::json& payload, const nlohmann::json& drop) {
  if (!payload.is_object() || !drop.is_object()) return;
  // A missing "drop" is created; one that exists but is not an object is kept, and the merge
  // stops.
  if (!payload.contains("drop")) payload["drop"] = nlohmann::json::object();
  auto& target = payload["drop"];
  if (!target.is_object()) return;
  for (const auto& [scope, names] : drop.items()) {
    if (!target.contains(scope)) target[scope] = nlohmann::json::array();
    auto& kept = target[scope];
    if (!kept.is_array() || !names.is_array()) continue;
    for (const auto& name : names) {
      // Payload {"s":["A"]} merged with {"s":["A","B"],"t":["C"]} gives {"s":["A","B"],"t":["C"]}.
      if (std::find(kept.begin(), kept.end(), name) == kept.end()) kept.push_back(name);
    }
  }
}

boost::asio::awaitable<std::expected<void, std::string>> rehydrate_core_secrets(AppHandle app,
                                                                                std::optional<nlohmann::json> drop) {
  auto connection = core::app_core_connection(app);
  // With no ready core, nothing is built, sent, audited or emitted, and the call succeeds.
  if (!connection) co_return std::expected<void, std::string>{};

  // An exception from the build becomes an operation error with the stopped-task sentence, so it
  // is audited and returned like any other build failure.
  auto built = co_await run_blocking(app->runtime(), []() -> std::expected<nlohmann::json, VaultError> {
    try {
      return build_runtime_config();
    } catch (...) {
      return std::unexpected(VaultError::operation(std::string(kCredentialTaskStoppedText)));
    }
  });
  if (!built) {
    const auto text = built.error().detail();
    audit_event("rehydrate_build_failed", text);
    co_return std::unexpected(text);
  }
  auto payload = std::move(*built);
  // The merge runs after the build, so names the build already drops keep their place and the
  // caller's names are appended.
  if (drop) merge_drop_map(payload, *drop);

  auto posted = co_await core::post_runtime_config(std::move(*connection), std::move(payload));
  if (!posted) {
    audit_event("rehydrate_failed", posted.error());
    // The audit records the bare refusal; the caller gets it with a prefix.
    co_return std::unexpected(text::concat("the running core rejected the new credentials: ", posted.error()));
  }
  audit_event("rehydrated", "");
  // The event is emitted only after the core accepted, with an empty object as its payload.
  core::emit_core_event(app, kSecretsChangedEvent, nlohmann::json::object());
  co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<std::expected<void, std::string>> post_core_drop(core::CoreConnection connection,
                                                                        std::string scope, std::string name) {
  // Scope "s" and name "VOICE_GEMINI_API_KEY" give
  // {"drop":{"s":["VOICE_GEMINI_API_KEY","VOICE_GEMINI_MODEL"]}}.
  nlohmann::json names = core_drop_names(name);
  nlohmann::json drop = nlohmann::json::object();
  drop[scope] = std::move(names);
  nlohmann::json payload = nlohmann::json::object();
  payload["drop"] = std::move(drop);
  auto posted = co_await core::post_runtime_config(std::move(connection), std::move(payload));
  co_return posted;
}

}  // namespace corvane::secrets
