#include "commands/broker_commands.hpp"

#include "brokers/attempt_registry.hpp"
#include "commands/command_outcomes.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> broker_auth_cancel_command(CommandContext context) {
  const std::uint64_t request_id = context.args.u64("requestId");
  auto cancel = [request_id] { return brokers::broker_attempt_registry().cancel(request_id); };
  const auto cancelled = co_await run_blocking(context.app->runtime(), std::move(cancel));
  co_return null_or_failed(cancelled);
}

}  // namespace corvane::commands
