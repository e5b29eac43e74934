// The plugin commands: the host keeps each plugin's key in the vault and is the
// only party that hands keys to the core, through the host-only plugin routes.
#include <functional>

#include "app/app_state.hpp"
#include "commands/core_commands.hpp"
#include "core/core_connection_gate.hpp"
#include "core/plugin_refresh.hpp"
#include "ops/core_ops.hpp"
#include "secrets/plugin_keys.hpp"

namespace corvane::commands {
namespace {

using PluginResult = std::expected<nlohmann::json, std::string>;
using LockedSteps = std::function<boost::asio::awaitable<PluginResult>(core::CoreConnection)>;

CommandOutcome outcome(PluginResult result) {
  if (!result) return std::unexpected(nlohmann::json(result.error()));
  return std::move(*result);
}

std::expected<std::string, std::string> check_plugin_id(const std::string& id) {
  if (!secrets::is_valid_plugin_id(id)) return std::unexpected(std::string(core::kInvalidPluginIdText));
  return id;
}

std::optional<std::string> given_key(const CommandArgs& args) {
  auto key = args.optional_text("key");
  if (key && key->empty()) return std::nullopt;
  return key;
}

// Blocking vault work off the runtime's workers.
template <class F>
boost::asio::awaitable<std::expected<void, std::string>> on_pool(const AppHandle& app, F work) {
  auto result = co_await run_blocking(app->runtime(), std::move(work));
  co_return result;
}

// The frame of the locked commands: the host command lock, the connection gate,
// then the command's own steps.
boost::asio::awaitable<CommandOutcome> run_locked(AppHandle app, LockedSteps steps) {
  const auto state = app->state().get<AppState>();
  const auto command_lock = state->host->command_lock;
  auto guard = co_await command_lock->lock();
  auto connection = co_await core::require_core_connection(app);
  if (!connection) co_return std::unexpected(nlohmann::json(connection.error()));
  auto result = co_await steps(std::move(*connection));
  co_return outcome(std::move(result));
}

}  // namespace

boost::asio::awaitable<CommandOutcome> plugin_preview_command(CommandContext context) {
  auto body = context.args.json("body");
  auto connection = co_await core::require_core_connection(context.app);
  if (!connection) co_return std::unexpected(nlohmann::json(connection.error()));
  auto reply = co_await ops::call_plugin_op("plugins.preview", std::move(body), std::move(*connection));
  co_return outcome(std::move(reply));
}

boost::asio::awaitable<CommandOutcome> plugin_install_command(CommandContext context) {
  auto preview = context.args.json("preview");
  auto key = given_key(context.args);
  auto app = context.app;
  co_return co_await run_locked(app, [app, preview, key](core::CoreConnection connection) -> boost::asio::awaitable<PluginResult> {
    const auto id = preview.value(nlohmann::json::json_pointer("/manifest/id"), nlohmann::json());
    if (!id.is_string()) co_return std::unexpected(std::string("Invalid plugin preview."));
    auto checked = check_plugin_id(id.get<std::string>());
    if (!checked) co_return std::unexpected(checked.error());
    const auto member = [&](const char* name) {
      return preview.is_object() && preview.contains(name) ? preview[name] : nlohmann::json(nullptr);
    };
    nlohmann::json body = {{"confirmation", member("confirmation")}, {"manifest", member("manifest")}};
    if (key) {
      auto stored = co_await on_pool(app, [id = *checked, k = *key] { return secrets::plugin_key_set(id, k); });
      if (!stored) co_return std::unexpected(stored.error());
      body["credential"] = *key;
    }
    auto reply = co_await ops::call_plugin_op("plugins.install", std::move(body), std::move(connection));
    co_return reply;
  });
}

boost::asio::awaitable<CommandOutcome> plugin_connect_command(CommandContext context) {
  auto id = context.args.text("id");
  const bool installed = context.args.boolean("installed");
  auto key = given_key(context.args);
  auto app = context.app;
  co_return co_await run_locked(app, [app, id, installed, key](core::CoreConnection connection) -> boost::asio::awaitable<PluginResult> {
    auto checked = check_plugin_id(id);
    if (!checked) co_return std::unexpected(checked.error());
    nlohmann::json body = {{"id", *checked}};
    if (key) {
      auto stored = co_await on_pool(app, [id = *checked, k = *key] { return secrets::plugin_key_set(id, k); });
      if (!stored) co_return std::unexpected(stored.error());
      body["credential"] = *key;
    }
    std::string op = installed ? "plugins.probe" : "plugins.install";
    if (key && installed) {
      body["probe"] = true;
      op = "plugins.credentials";
    }
    auto reply = co_await ops::call_plugin_op(std::move(op), std::move(body), std::move(connection));
    co_return reply;
  });
}

boost::asio::awaitable<CommandOutcome> plugin_update_command(CommandContext context) {
  auto id = context.args.text("id");
  auto fields = context.args.json("fields");
  auto app = context.app;
  co_return co_await run_locked(app, [app, id, fields](core::CoreConnection connection) mutable -> boost::asio::awaitable<PluginResult> {
    auto checked = check_plugin_id(id);
    if (!checked) co_return std::unexpected(checked.error());
    if (!fields.is_object()) co_return std::unexpected(std::string("Plugin changes must be an object."));
    fields.erase("credential");
    fields["id"] = *checked;
    const nlohmann::json enabled = fields.contains("enabled") ? fields.at("enabled") : nlohmann::json();
    if (enabled == false) {
      auto paused = co_await on_pool(app, [id = *checked] { return secrets::plugin_key_set_enabled(id, false); });
      if (!paused) co_return std::unexpected(paused.error());
    }
    auto reply = co_await ops::call_plugin_op("plugins.update", fields, connection);
    if (!reply || enabled != true) co_return reply;
    auto resumed = co_await on_pool(app, [id = *checked] { return secrets::plugin_key_set_enabled(id, true); });
    if (!resumed) co_return std::unexpected(resumed.error());
    auto active = co_await run_blocking(app->runtime(), [id = *checked] { return secrets::plugin_key_get_active(id); });
    if (!active) co_return std::unexpected(active.error());
    if (!active->has_value()) co_return reply;
    nlohmann::json body = {{"credential", **active}, {"id", *checked}, {"probe", true}};
    auto armed = co_await ops::call_plugin_op("plugins.credentials", std::move(body), std::move(connection));
    if (!armed) co_return std::unexpected(armed.error());
    co_return reply;
  });
}

boost::asio::awaitable<CommandOutcome> plugin_recheck_command(CommandContext context) {
  auto id = context.args.text("id");
  co_return co_await run_locked(context.app, [id](core::CoreConnection connection) -> boost::asio::awaitable<PluginResult> {
    auto checked = check_plugin_id(id);
    if (!checked) co_return std::unexpected(checked.error());
    nlohmann::json body = {{"force", true}, {"id", *checked}};
    auto reply = co_await ops::call_plugin_op("plugins.probe", std::move(body), std::move(connection));
    co_return reply;
  });
}

boost::asio::awaitable<CommandOutcome> plugin_remove_command(CommandContext context) {
  auto id = context.args.text("id");
  const bool needs_key = context.args.boolean("needsKey");
  auto app = context.app;
  co_return co_await run_locked(app, [app, id, needs_key](core::CoreConnection connection) -> boost::asio::awaitable<PluginResult> {
    auto checked = check_plugin_id(id);
    if (!checked) co_return std::unexpected(checked.error());
    nlohmann::json body = {{"id", *checked}};
    auto reply = co_await ops::call_plugin_op("plugins.remove", std::move(body), std::move(connection));
    if (!reply || !needs_key) co_return reply;
    auto removed = co_await on_pool(app, [id = *checked] { return secrets::plugin_key_delete(id); });
    if (!removed) co_return std::unexpected(removed.error());
    co_return reply;
  });
}

}  // namespace corvane::commands
