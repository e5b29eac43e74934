#include "core/api/plugin_refresh.hpp"

#include "text/fill.hpp"
#include <vector>

#include "async/async_runtime.hpp"
#include "core/core_events.hpp"
#include "log/log.hpp"
#include "core/api/core_ops.hpp"
#include "secrets/plugin_keys.hpp"

namespace corvane::core {
namespace {

// Only a present value equal to JSON true counts, so a missing key or the string "true" is not
// true.
bool is_true(const nlohmann::json& entry, const char* key) {
  const auto found = entry.find(key);
  return found != entry.end() && *found == true;
}

// Only a present JSON false counts; a missing key is not false, which keeps is_true and is_false
// from both failing for the same reason.
bool is_false(const nlohmann::json& entry, const char* key) {
  const auto found = entry.find(key);
  return found != entry.end() && *found == false;
}

// The plugin's id when its entry is one that takes a stored key.
std::optional<std::string> rearmable_id(const nlohmann::json& entry) {
  // Non-objects and entries whose "id" is missing, not text or rejected by is_valid_plugin_id are
  // never re-armed.
  if (!entry.is_object()) return std::nullopt;
  const auto id = entry.find("id");
  if (id == entry.end() || !id->is_string() || !secrets::is_valid_plugin_id(id->get<std::string>())) {
    return std::nullopt;
  }
  if (is_true(entry, "removed")) return std::nullopt;
  // An installed entry is skipped only when "enabled" is explicitly false; one without "enabled"
  // is still re-armed.
  if (is_true(entry, "installed") && is_false(entry, "enabled")) return std::nullopt;
  const nlohmann::json::json_pointer type_at("/auth/type");
  // The contains check guards the pointer lookup; a missing "/auth/type" becomes a JSON null,
  // which the next check rejects.
  const auto type = entry.contains(type_at) ? entry.at(type_at) : nlohmann::json();
  // Only a text auth type other than "none" or "broker" takes a stored key.
  if (!type.is_string() || type == "none" || type == "broker") return std::nullopt;
  return id->get<std::string>();
}

boost::asio::awaitable<void> rearm_entries(AppHandle app, const nlohmann::json& entries, const CoreConnection& connection,
                                           std::vector<std::string>& failures) {
  for (const auto& entry : entries) {
    const auto id = rearmable_id(entry);
    if (!id) continue;
    // The id is captured by value, so the vault job holds its own copy.
    auto read_key = [id = *id] { return secrets::plugin_key_get_active(id); };
    auto key = co_await run_blocking(app->runtime(), std::move(read_key));
    // The outer result failing means the vault could not be read; that is recorded and the next
    // entry is tried.
    if (!key) {
      failures.push_back(text::fill("Could not read the stored key for {}.", {*id}));
      continue;
    }
    // No active key, or an empty one, means nothing to hand over; this is not counted as a
    // failure.
    if (!key->has_value() || (*key)->empty()) continue;
    const bool installed = is_true(entry, "installed");
    std::string op = installed ? "plugins.credentials" : "plugins.install";
    nlohmann::json body = installed ? nlohmann::json{{"id", *id}, {"credential", **key}, {"probe", true}}
                                    : nlohmann::json{{"id", *id}, {"credential", **key}, {"enabled", true}};
    auto reply = co_await ops::call_plugin_op(std::move(op), std::move(body), connection);
    if (!reply) {
      const auto name = entry.find("name");
      // The entry's "name" is shown when it is text, otherwise the plugin id.
      const std::string shown = name != entry.end() && name->is_string() ? name->get<std::string>() : *id;
      failures.push_back(text::fill("Could not reconnect {}. {}", {shown, reply.error()}));
    }
  }
}

}  // namespace

boost::asio::awaitable<void> refresh_plugin_list(AppHandle app, CoreConnection connection) {
  std::vector<std::string> failures;
  std::string op = "plugins.list";
  std::optional<nlohmann::json> no_body;
  auto catalogue = co_await ops::call_plugin_op(std::move(op), std::move(no_body), connection);
  if (!catalogue) {
    failures.push_back("Could not read the plugin catalogue. " + catalogue.error());
  } else if (catalogue->is_object() && catalogue->contains("plugins") && (*catalogue)["plugins"].is_array()) {
    const nlohmann::json entries = (*catalogue)["plugins"];
    co_await rearm_entries(app, entries, connection, failures);
  }
  for (const auto& failure : failures) log::warn(log::kTargetCommands, "plugin rearm: " + failure);
  emit_core_event(app, "plugins://rearm", {{"failures", failures}});
}

}  // namespace corvane::core
