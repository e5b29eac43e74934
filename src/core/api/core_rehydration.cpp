/*
 * Pushes credentials to the running core and reads the Codex approval state from it.
 * rehydrate_core_secrets builds the runtime config through run_blocking, merges any drop map into
 * it, posts it and audits each outcome. post_core_drop posts a drop request on its own.
 * codex_status_query sends the host op llm.codexStatus, codex_approval_from_reply turns the reply
 * into a CodexApproval, and require_codex_approval checks its status.
 */
#include "core/api/core_rehydration.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/api/core_connection_gate.hpp"
#include "core/core_events.hpp"
#include "core/core_state.hpp"
#include "core/core_supervisor.hpp"
#include "core/api/runtime_config_post.hpp"
#include "core/api/core_ops.hpp"
#include "secrets/audit.hpp"
#include "secrets/runtime_config.hpp"

namespace corvane::secrets {

// Unions the name lists scope by scope, keeping existing names and skipping duplicates. Example:
// {"a":["x"]} merged into an existing {"a":["x","y"]} leaves ["x","y"]. A non-object input or
// existing drop changes nothing, and a scope whose list is not an array on either side is skipped.
void merge_drop_map(nlohmann::json& payload, const nlohmann::json& drop) {
  if (!payload.is_object() || !drop.is_object()) return;
  if (!payload.contains("drop")) payload["drop"] = PageJson::object();
  auto& merged = payload["drop"];
  if (!merged.is_object()) return;
  for (const auto& [scope, names] : drop.items()) {
    if (!merged.contains(scope)) merged[scope] = nlohmann::json::array();
    auto& kept = merged[scope];
    if (!kept.is_array() || !names.is_array()) continue;
    for (const auto& name : names) {
      if (std::find(kept.begin(), kept.end(), name) == kept.end()) kept.push_back(name);
    }
  }
}

// The given name always comes first; one special-cased key name brings a second name with it.
std::vector<std::string> core_drop_names(std::string_view name) {
  std::vector<std::string> names{std::string(name)};
  if (name == "VOICE_GEMINI_API_KEY") names.emplace_back("VOICE_GEMINI_MODEL");
  return names;
}

boost::asio::awaitable<std::expected<void, std::string>> rehydrate_core_secrets(AppHandle app,
                                                                               std::optional<nlohmann::json> drop) {
  auto connection = core::current_core_connection(*core::core_state(app).core);
  // Without a running core there is nothing to update, and that counts as success.
  if (!connection) co_return std::expected<void, std::string>{};
  // Named: g++ 12 destroys a temporary argument of a co_await twice.
  auto build = [] { return build_runtime_config(); };
  auto payload = co_await run_blocking(app->runtime(), std::move(build));
  if (!payload) {
    const std::string text = payload.error().display();
    audit_event("rehydrate_build_failed", text);
    co_return std::unexpected(text);
  }
  // Merging after the build lets the drop names join any that the built config already lists.
  if (drop) merge_drop_map(*payload, *drop);
  auto posted = co_await core::post_runtime_config(std::move(*connection), std::move(*payload));
  if (!posted) {
    audit_event("rehydrate_failed", posted.error());
    co_return std::unexpected("the running core rejected the new credentials: " + posted.error());
  }
  audit_event("rehydrated", "");
  // The change event is emitted only after the core has accepted the post.
  core::emit_core_event(app, "secrets://changed", PageJson::object());
  co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<std::expected<void, std::string>> post_core_drop(core::CoreConnection connection,
                                                                       std::string scope, std::string name) {
  // Example: scope "s" with a plain name "n" posts {"drop":{"s":["n"]}}.
  nlohmann::json payload = {{"drop", {{scope, core_drop_names(name)}}}};
  auto posted = co_await core::post_runtime_config(std::move(connection), std::move(payload));
  co_return posted;
}

// Any reply other than a 200 object with ok true and a known string status answers the unavailable
// text. A non-number or non-finite expires_at stays unset, and pending without an expiry gets its
// own error.
std::expected<CodexApproval, std::string> codex_approval_from_reply(std::uint16_t status, const nlohmann::json& data) {
  const auto unavailable = std::unexpected(std::string(kApprovalUnavailableText));
  if (status != 200 || !data.is_object()) return unavailable;
  const auto text = data.find("status");
  const auto ok = data.find("ok");
  if (text == data.end() || !text->is_string() || ok == data.end() || *ok != true) return unavailable;
  static constexpr std::array<std::string_view, 5> kKnown = {"signed_out", "pending", "approved", "expired", "failed"};
  const auto value = text->get<std::string>();
  if (std::find(kKnown.begin(), kKnown.end(), value) == kKnown.end()) return unavailable;
  CodexApproval approval;
  approval.status = value;
  if (const auto expiry = data.find("expires_at"); expiry != data.end() && expiry->is_number()) {
    const double seconds = expiry->get<double>();
    if (std::isfinite(seconds)) approval.expires_at = seconds;
  }
  if (value == "pending" && !approval.expires_at) return std::unexpected(std::string(kApprovalDeadlineText));
  if (value == "expired") approval.message = "Approval expired or needs renewal. Sign in again.";
  if (value == "failed") approval.message = "Approval could not be completed or saved. Try again.";
  return approval;
}

boost::asio::awaitable<std::expected<CodexApproval, std::string>> codex_status_query(AppHandle app) {
  auto connection = co_await core::require_core_connection(app);
  if (!connection) co_return std::unexpected(connection.error());
  std::string op = "llm.codexStatus";
  std::optional<nlohmann::json> none;
  auto reply = co_await ops::call_core_op(std::move(op), none, none, std::move(*connection), true);
  // Any failed call, whatever its kind, is reported as the unavailable text.
  if (!reply) co_return std::unexpected(std::string(kApprovalUnavailableText));
  co_return codex_approval_from_reply(reply->status, reply->data);
}

// Only the exact string "approved" passes.
std::expected<void, std::string> require_codex_approval(std::string_view status) {
  if (status == "approved") return {};
  return std::unexpected(std::string(kCodexApprovalRequiredText));
}

}  // namespace corvane::secrets
