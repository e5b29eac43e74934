// The plugin commands: the host keeps each plugin's key in the vault and is the
// only party that hands keys to the core, through the host-only plugin routes.
#include <functional>

#include "app/app_state.hpp"
#include "commands/core_commands.hpp"
#include "core/api/core_connection_gate.hpp"
#include "core/api/plugin_refresh.hpp"
#include "core/api/core_ops.hpp"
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
  std::string preview_op = "plugins.preview";
  auto reply = co_await ops::call_plugin_op(std::move(preview_op), std::move(body), std::move(*connection));
  co_return outcome(std::move(reply));
}

boost::asio::awaitable<CommandOutcome> plugin_install_command(CommandContext context) {
  auto preview = context.args.json("preview");
  auto key = given_key(context.args);
  auto app = context.app;
  LockedSteps steps = [app, preview, key](core::CoreConnection connection) -> boost::asio::awaitable<PluginResult> {
    const nlohmann::json::json_pointer id_at("/manifest/id");
    const auto id = preview.contains(id_at) ? preview.at(id_at) : nlohmann::json();
    if (!id.is_string()) co_return std::unexpected(std::string("Invalid plugin preview."));
    auto checked = check_plugin_id(id.get<std::string>());
    if (!checked) co_return std::unexpected(checked.error());
    const auto member = [&](const char* name) {
      return preview.is_object() && preview.contains(name) ? preview[name] : nlohmann::json(nullptr);
    };
    nlohmann::json body = {{"confirmation", member("confirmation")}, {"manifest", member("manifest")}};
    if (key) {
      auto stored_work = [id = *checked, k = *key] { return secrets::plugin_key_set(id, k); };
      auto stored = co_await on_pool(app, std::move(stored_work));
      if (!stored) co_return std::unexpected(stored.error());
      body["credential"] = *key;
    }
    std::string install_op = "plugins.install";
    auto reply = co_await ops::call_plugin_op(std::move(install_op), std::move(body), std::move(connection));
    co_return reply;
  };
  auto answer = co_await run_locked(context.app, std::move(steps));
  co_return answer;
}

boost::asio::awaitable<CommandOutcome> plugin_connect_command(CommandContext context) {
  auto id = context.args.text("id");
  const bool installed = context.args.boolean("installed");
  auto key = given_key(context.args);
  auto app = context.app;
  LockedSteps steps = [app, id, installed, key](core::CoreConnection connection) -> boost::asio::awaitable<PluginResult> {
    auto checked = check_plugin_id(id);
    if (!checked) co_return std::unexpected(checked.error());
    nlohmann::json body = {{"id", *checked}};
    if (key) {
      auto stored_work = [id = *checked, k = *key] { return secrets::plugin_key_set(id, k); };
      auto stored = co_await on_pool(app, std::move(stored_work));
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
  };
  auto answer = co_await run_locked(context.app, std::move(steps));
  co_return answer;
}

boost::asio::awaitable<CommandOutcome> plugin_update_command(CommandContext context) {
  auto id = context.args.text("id");
  auto fields = context.args.json("fields");
  auto app = context.app;
  LockedSteps steps = [app, id, fields](core::CoreConnection connection) mutable -> boost::asio::awaitable<PluginResult> {
    auto checked = check_plugin_id(id);
    if (!checked) co_return std::unexpected(checked.error());
    if (!fields.is_object()) co_return std::unexpected(std::string("Plugin changes must be an object."));
    fields.erase("credential");
    fields["id"] = *checked;
    const nlohmann::json enabled = fields.contains("enabled") ? fields.at("enabled") : nlohmann::json();
    if (enabled == false) {
      auto paused_work = [id = *checked] { return secrets::plugin_key_set_enabled(id, false); };
      auto paused = co_await on_pool(app, std::move(paused_work));
      if (!paused) co_return std::unexpected(paused.error());
    }
    std::string update_op = "plugins.update";
    auto reply = co_await ops::call_plugin_op(std::move(update_op), fields, connection);
    if (!reply || enabled != true) co_return reply;
    auto resumed_work = [id = *checked] { return secrets::plugin_key_set_enabled(id, true); };
    auto resumed = co_await on_pool(app, std::move(resumed_work));
    if (!resumed) co_return std::unexpected(resumed.error());
    auto read_active = [id = *checked] { return secrets::plugin_key_get_active(id); };
    auto active = co_await run_blocking(app->runtime(), std::move(read_active));
    if (!active) co_return std::unexpected(active.error());
    if (!active->has_value()) co_return reply;
    nlohmann::json body = {{"credential", **active}, {"id", *checked}, {"probe", true}};
    std::string credentials_op = "plugins.credentials";
    auto armed = co_await ops::call_plugin_op(std::move(credentials_op), std::move(body), std::move(connection));
    if (!armed) co_return std::unexpected(armed.error());
    co_return reply;
  };
  auto answer = co_await run_locked(context.app, std::move(steps));
  co_return answer;
}

boost::asio::awaitable<CommandOutcome> plugin_recheck_command(CommandContext context) {
  auto id = context.args.text("id");
  LockedSteps steps = [id](core::CoreConnection connection) -> boost::asio::awaitable<PluginResult> {
    auto checked = check_plugin_id(id);
    if (!checked) co_return std::unexpected(checked.error());
    nlohmann::json body = {{"force", true}, {"id", *checked}};
    std::string probe_op = "plugins.probe";
    auto reply = co_await ops::call_plugin_op(std::move(probe_op), std::move(body), std::move(connection));
    co_return reply;
  };
  auto answer = co_await run_locked(context.app, std::move(steps));
  co_return answer;
}

boost::asio::awaitable<CommandOutcome> plugin_remove_command(CommandContext context) {
  auto id = context.args.text("id");
  const bool needs_key = context.args.boolean("needsKey");
  auto app = context.app;
  LockedSteps steps = [app, id, needs_key](core::CoreConnection connection) -> boost::asio::awaitable<PluginResult> {
    auto checked = check_plugin_id(id);
    if (!checked) co_return std::unexpected(checked.error());
    nlohmann::json body = {{"id", *checked}};
    std::string remove_op = "plugins.remove";
    auto reply = co_await ops::call_plugin_op(std::move(remove_op), std::move(body), std::move(connection));
    if (!reply || !needs_key) co_return reply;
    auto removed_work = [id = *checked] { return secrets::plugin_key_delete(id); };
    auto removed = co_await on_pool(app, std::move(removed_work));
    if (!removed) co_return std::unexpected(removed.error());
    co_return reply;
  };
  auto answer = co_await run_locked(context.app, std::move(steps));
  co_return answer;
}

}  // namespace corvane::commands
