/*
 * Two async bodies for the Kite logins that end in a token exchange. Each reads the optional
 * expected user id and the request id, hands them to the broker's exchange or login flow, and
 * turns a connected session into its JSON answer; a failure answers its error text.
 */
#include "commands/kite_login_commands.hpp"

#include "brokers/kite_exchange.hpp"
#include "commands/command_outcomes.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> kite_exchange_command(CommandContext context) {
  std::optional<std::string> expected = context.args.optional_text("expectedUserId");
  const std::uint64_t request_id = context.args.u64("requestId");
  auto connected = co_await brokers::kite_exchange(context.app, std::move(expected), request_id);
  if (!connected) co_return failed(std::move(connected.error()));
  // Only the exchange can come back empty, which answers null; login start answers either the
  // session or the error.
  if (!*connected) co_return PageJson(nullptr);
  co_return brokers::kite_connected_json(**connected);
}

boost::asio::awaitable<CommandOutcome> kite_login_start_command(CommandContext context) {
  std::optional<std::string> expected = context.args.optional_text("expectedUserId");
  const std::uint64_t request_id = context.args.u64("requestId");
  auto connected = co_await brokers::kite_login_start(context.app, std::move(expected), request_id);
  if (!connected) co_return failed(std::move(connected.error()));
  co_return brokers::kite_connected_json(*connected);
}

}  // namespace corvane::commands
