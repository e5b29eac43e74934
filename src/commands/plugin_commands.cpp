// The plugin commands: arguments in, one plugin request, the answer out.
#include "commands/core_commands.hpp"
#include "core/api/plugin_requests.hpp"

namespace corvane::commands {
namespace {

// Turns a core plugin result into the page answer: a failure answers its error text, and success
// answers the result reordered by name.
CommandOutcome outcome(core::PluginResult result) {
  if (!result) return std::unexpected(PageJson(result.error()));
  // The page has always read plugin answers in name order.
  return in_name_order(*result);
}

}  // namespace

// Each command below reads its named arguments, awaits exactly one core plugin request, and passes
// the reply through outcome, so all six share the same failure shape and name ordering.
boost::asio::awaitable<CommandOutcome> plugin_preview_command(CommandContext context) {
  auto body = context.args.json("body");
  auto reply = co_await core::preview_plugin(context.app, std::move(body));
  co_return outcome(std::move(reply));
}

boost::asio::awaitable<CommandOutcome> plugin_install_command(CommandContext context) {
  auto preview = context.args.json("preview");
  // The key is optional; an absent key is passed to the core as an empty optional.
  auto key = context.args.optional_text("key");
  auto reply = co_await core::install_plugin(context.app, std::move(preview), std::move(key));
  co_return outcome(std::move(reply));
}

boost::asio::awaitable<CommandOutcome> plugin_connect_command(CommandContext context) {
  auto id = context.args.text("id");
  // The installed flag and the optional key are passed through unchanged with the plugin id; this
  // body does no check on either.
  const bool installed = context.args.boolean("installed");
  auto key = context.args.optional_text("key");
  auto reply = co_await core::connect_plugin(context.app, std::move(id), installed, std::move(key));
  co_return outcome(std::move(reply));
}

boost::asio::awaitable<CommandOutcome> plugin_update_command(CommandContext context) {
  auto id = context.args.text("id");
  // The fields are forwarded as JSON without inspection, so their shape is left to the core's
  // update request.
  auto fields = context.args.json("fields");
  auto reply = co_await core::update_plugin(context.app, std::move(id), std::move(fields));
  co_return outcome(std::move(reply));
}

boost::asio::awaitable<CommandOutcome> plugin_recheck_command(CommandContext context) {
  auto id = context.args.text("id");
  auto reply = co_await core::recheck_plugin(context.app, std::move(id));
  co_return outcome(std::move(reply));
}

boost::asio::awaitable<CommandOutcome> plugin_remove_command(CommandContext context) {
  auto id = context.args.text("id");
  // The needsKey flag is read as a required boolean and passed to the core's remove request with
  // the plugin id.
  const bool needs_key = context.args.boolean("needsKey");
  auto reply = co_await core::remove_plugin(context.app, std::move(id), needs_key);
  co_return outcome(std::move(reply));
}

}  // namespace corvane::commands
