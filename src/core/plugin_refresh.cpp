#include "core/plugin_refresh.hpp"

#include "text/fill.hpp"
#include <vector>

#include "core/core_events.hpp"
#include "log/log.hpp"
#include "ops/core_ops.hpp"
#include "secrets/plugin_keys.hpp"

namespace corvane::core {
namespace {

// Only a literal JSON true counts; a missing key or a non-boolean value does not.
bool is_true(const nlohmann::json& entry, const char* key) {
  const auto found = entry.find(key);
  return found != entry.end() && *found == true;
}

// Only a literal false counts, so a missing "enabled" never skips an installed plugin.
bool is_false(const nlohmann::json& entry, const char* key) {
  const auto found = entry.find(key);
  return found != entry.end() && *found == false;
}

// The plugin's id when its entry is one that takes a stored key.
std::optional<std::string> rearmable_id(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto id = entry.find("id");
  if (id == entry.end() || !id->is_string() || !secrets::is_valid_plugin_id(id->get<std::string>())) {
    return std::nullopt;
  }
  if (is_true(entry, "removed")) return std::nullopt;
  if (is_true(entry, "installed") && is_false(entry, "enabled")) return std::nullopt;
  const auto type = entry.value(nlohmann::json::json_pointer("/auth/type"), nlohmann::json());
  // Entries whose auth type is missing, not a string, "none" or "broker" are skipped.
  if (!type.is_string() || type == "none" || type == "broker") return std::nullopt;
  return id->get<std::string>();
}

boost::asio::awaitable<void> rearm_entries(const nlohmann::json& entries, const CoreConnection& connection,
                                           std::vector<std::string>& failures) {
  for (const auto& entry : entries) {
    const auto id = rearmable_id(entry);
    if (!id) continue;
    auto key = secrets::plugin_key_get_active(*id);
    // A key that cannot be read is reported, while an absent or empty key is skipped without a
    // message.
    if (!key) {
      failures.push_back(text::fill("Could not read the stored key for {}.", {*id}));
      continue;
    }
    if (!key->has_value() || (*key)->empty()) continue;
    const bool installed = is_true(entry, "installed");
    std::string op = installed ? "plugins.credentials" : "plugins.install";
    // An installed plugin gets its credential with a probe; any other plugin is installed and
    // enabled in the same call.
    nlohmann::json body = installed ? nlohmann::json{{"id", *id}, {"credential", **key}, {"probe", true}}
                                    : nlohmann::json{{"id", *id}, {"credential", **key}, {"enabled", true}};
    auto reply = co_await ops::call_plugin_op(std::move(op), std::move(body), connection);
    if (!reply) {
      const auto name = entry.find("name");
      // The failure names the plugin by its "name" string when it has one, otherwise by its id.
      const std::string shown = name != entry.end() && name->is_string() ? name->get<std::string>() : *id;
      failures.push_back(text::fill("Could not reconnect {}. {}", {shown, reply.error()}));
    }
  }
}

}  // namespace

boost::asio::awaitable<void> refresh_plugin_list(AppHandle app, CoreConnection connection) {
  std::vector<std::string> failures;
  auto catalogue = co_await ops::call_plugin_op("plugins.list", std::nullopt, connection);
  if (!catalogue) {
    failures.push_back("Could not read the plugin catalogue. " + catalogue.error());
  } else if (catalogue->is_object() && catalogue->contains("plugins") && (*catalogue)["plugins"].is_array()) {
    co_await rearm_entries((*catalogue)["plugins"], connection, failures);
  }
  for (const auto& failure : failures) log::warn(log::kTargetCommands, "plugin rearm: " + failure);
  emit_core_event(app, "plugins://rearm", {{"failures", failures}});
}

}  // namespace corvane::core
