/*
 * Runs the plugin commands of the settings screen, each ending in one host-only plugin operation
 * sent with call_plugin_op. Every command but preview_plugin wraps its steps in a LockedSteps
 * function and hands it to run_locked, which takes the host command lock, passes the connection
 * gate inside it, and only then runs the steps with the connection; a failed gate returns its text
 * and the steps never run. The steps check the plugin id first. Vault writes go through on_pool: a
 * given key is stored and a pause is recorded before the core call, while a resume and a key
 * deletion come only after a successful core call.
 */
#include "core/api/plugin_requests.hpp"

#include <functional>

#include "auth/account_state.hpp"
#include "core/api/core_connection_gate.hpp"
#include "core/api/plugin_refresh.hpp"
#include "core/api/core_ops.hpp"
#include "secrets/plugin_keys.hpp"

namespace corvane::core {
namespace {

using LockedSteps = std::function<boost::asio::awaitable<PluginResult>(core::CoreConnection)>;

std::expected<std::string, std::string> check_plugin_id(const std::string& id) {
  // A valid id is returned unchanged, so callers use the checked copy from here on.
  if (!secrets::is_valid_plugin_id(id)) return std::unexpected(std::string(core::kInvalidPluginIdText));
  return id;
}

// An empty key is no key.
std::optional<std::string> given_key(std::optional<std::string> key) {
  // With this, an empty key is never stored in the vault nor sent as "credential".
  if (key && key->empty()) return std::nullopt;
  return key;
}

// Blocking vault work off the runtime's workers.
template <class F>
boost::asio::awaitable<std::expected<void, std::string>> on_pool(const AppHandle& app, F work) {
  // The job's own std::expected<void, std::string> result is passed back unchanged.
  auto result = co_await run_blocking(app->runtime(), std::move(work));
  co_return result;
}

// The frame of the locked commands: the host command lock, the connection gate,
// then the command's own steps.
boost::asio::awaitable<PluginResult> run_locked(AppHandle app, LockedSteps steps) {
  const auto command_lock = auth::host_state(app).command_lock;
  // The guard lives until the coroutine ends, so the lock covers the gate and all of the command's
  // steps.
  auto guard = co_await command_lock->lock();
  auto connection = co_await core::require_core_connection(app);
  if (!connection) co_return std::unexpected(std::move(connection.error()));
  auto result = co_await steps(std::move(*connection));
  co_return result;
}

}  // namespace

boost::asio::awaitable<PluginResult> preview_plugin(AppHandle app, nlohmann::json body) {
  // The preview takes no lock and touches no vault; the body is forwarded as given.
  auto connection = co_await core::require_core_connection(app);
  if (!connection) co_return std::unexpected(std::move(connection.error()));
  std::string preview_op = "plugins.preview";
  auto reply = co_await ops::call_plugin_op(std::move(preview_op), std::move(body), std::move(*connection));
  co_return reply;
}

boost::asio::awaitable<PluginResult> install_plugin(AppHandle app, nlohmann::json preview,
                                                   std::optional<std::string> given) {
  auto key = given_key(std::move(given));
  // preview and key are captured by value, since the lambda runs only after run_locked has taken
  // the lock and passed the gate.
  LockedSteps steps = [app, preview, key](core::CoreConnection connection) -> boost::asio::awaitable<PluginResult> {
    const nlohmann::json::json_pointer id_at("/manifest/id");
    const auto id = preview.contains(id_at) ? preview.at(id_at) : nlohmann::json();
    // A preview without "/manifest/id", or with a non-text id there, is rejected before anything
    // is stored.
    if (!id.is_string()) co_return std::unexpected(std::string("Invalid plugin preview."));
    auto checked = check_plugin_id(id.get<std::string>());
    if (!checked) co_return std::unexpected(checked.error());
    // A missing member, or a preview that is not an object, yields null, so the body always
    // carries both "confirmation" and "manifest".
    const auto member = [&](const char* name) {
      return preview.is_object() && preview.contains(name) ? preview[name] : nlohmann::json(nullptr);
    };
    nlohmann::json body = {{"confirmation", member("confirmation")}, {"manifest", member("manifest")}};
    // The key is stored before the core is called; if storing fails the core is never asked to
    // install.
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
  auto answer = co_await run_locked(app, std::move(steps));
  co_return answer;
}

boost::asio::awaitable<PluginResult> connect_plugin(AppHandle app, std::string id, bool installed,
                                                   std::optional<std::string> given) {
  auto key = given_key(std::move(given));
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
    // Example: installed with no key sends "plugins.probe" with just the id; installed with a key
    // sends "plugins.credentials" with the credential and probe true; not installed sends
    // "plugins.install", with the credential only when one was given.
    std::string op = installed ? "plugins.probe" : "plugins.install";
    if (key && installed) {
      body["probe"] = true;
      op = "plugins.credentials";
    }
    auto reply = co_await ops::call_plugin_op(std::move(op), std::move(body), std::move(connection));
    co_return reply;
  };
  auto answer = co_await run_locked(app, std::move(steps));
  co_return answer;
}

boost::asio::awaitable<PluginResult> update_plugin(AppHandle app, std::string id, nlohmann::json fields) {
  // mutable because fields is edited in place before it is sent.
  LockedSteps steps = [app, id, fields](core::CoreConnection connection) mutable -> boost::asio::awaitable<PluginResult> {
    auto checked = check_plugin_id(id);
    if (!checked) co_return std::unexpected(checked.error());
    if (!fields.is_object()) co_return std::unexpected(std::string("Plugin changes must be an object."));
    // Any "credential" in the changes is removed, so an update never carries a key, and "id" is
    // overwritten with the checked id.
    fields.erase("credential");
    fields["id"] = *checked;
    // An absent "enabled" becomes null, which equals neither true nor false, so neither the pause
    // nor the resume branch runs.
    const nlohmann::json enabled = fields.contains("enabled") ? fields.at("enabled") : nlohmann::json();
    // Pausing marks the key disabled in the vault before the core hears of it; if that write
    // fails, the update is not sent.
    if (enabled == false) {
      auto paused_work = [id = *checked] { return secrets::plugin_key_set_enabled(id, false); };
      auto paused = co_await on_pool(app, std::move(paused_work));
      if (!paused) co_return std::unexpected(paused.error());
    }
    std::string update_op = "plugins.update";
    auto reply = co_await ops::call_plugin_op(std::move(update_op), fields, connection);
    // Only a successful update that sets "enabled" to true goes on: the key is resumed in the
    // vault, reread and handed back with a probe.
    if (!reply || enabled != true) co_return reply;
    auto resumed_work = [id = *checked] { return secrets::plugin_key_set_enabled(id, true); };
    auto resumed = co_await on_pool(app, std::move(resumed_work));
    if (!resumed) co_return std::unexpected(resumed.error());
    auto read_active = [id = *checked] { return secrets::plugin_key_get_active(id); };
    auto active = co_await run_blocking(app->runtime(), std::move(read_active));
    if (!active) co_return std::unexpected(active.error());
    // With no active key there is nothing to hand over, so the update's reply is returned as it
    // is.
    if (!active->has_value()) co_return reply;
    nlohmann::json body = {{"credential", **active}, {"id", *checked}, {"probe", true}};
    std::string credentials_op = "plugins.credentials";
    auto armed = co_await ops::call_plugin_op(std::move(credentials_op), std::move(body), std::move(connection));
    // A failed hand-over returns its error even though the core already accepted the update.
    if (!armed) co_return std::unexpected(armed.error());
    co_return reply;
  };
  auto answer = co_await run_locked(app, std::move(steps));
  co_return answer;
}

boost::asio::awaitable<PluginResult> recheck_plugin(AppHandle app, std::string id) {
  LockedSteps steps = [id](core::CoreConnection connection) -> boost::asio::awaitable<PluginResult> {
    auto checked = check_plugin_id(id);
    if (!checked) co_return std::unexpected(checked.error());
    // "force" is set so the probe runs on demand from the settings screen.
    nlohmann::json body = {{"force", true}, {"id", *checked}};
    std::string probe_op = "plugins.probe";
    auto reply = co_await ops::call_plugin_op(std::move(probe_op), std::move(body), std::move(connection));
    co_return reply;
  };
  auto answer = co_await run_locked(app, std::move(steps));
  co_return answer;
}

boost::asio::awaitable<PluginResult> remove_plugin(AppHandle app, std::string id, bool needs_key) {
  LockedSteps steps = [app, id, needs_key](core::CoreConnection connection) -> boost::asio::awaitable<PluginResult> {
    auto checked = check_plugin_id(id);
    if (!checked) co_return std::unexpected(checked.error());
    nlohmann::json body = {{"id", *checked}};
    std::string remove_op = "plugins.remove";
    auto reply = co_await ops::call_plugin_op(std::move(remove_op), std::move(body), std::move(connection));
    // The key is deleted only after the core accepted the removal, and only when needs_key is set;
    // a failed deletion returns an error although the plugin is already removed from the core.
    if (!reply || !needs_key) co_return reply;
    auto removed_work = [id = *checked] { return secrets::plugin_key_delete(id); };
    auto removed = co_await on_pool(app, std::move(removed_work));
    if (!removed) co_return std::unexpected(removed.error());
    co_return reply;
  };
  auto answer = co_await run_locked(app, std::move(steps));
  co_return answer;
}

}  // namespace corvane::core
