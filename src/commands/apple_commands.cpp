#include "commands/apple_commands.hpp"

#include "auth/account_context.hpp"
#include "auth/account_texts.hpp"
#include "auth/sign_in_attempts.hpp"

namespace corvane::commands {

// Puts Sign in with Apple behind the normal sign-in gate, under the host's command lock. Whenever
// the gate passes, the answer is still the not-configured text; the native form always refuses
// without taking the lock.
boost::asio::awaitable<CommandOutcome> oauth_apple_start_command(CommandContext context) {
  auto& host = auth::host_state(context.app);
  auto command = co_await host.command_lock->lock();
  auto gate = co_await auth::on_blocking_pool(context.app, [&host] { return auth::sign_in_gate(host); });
  // A gate refusal is returned ahead of the not-configured text.
  if (!gate) co_return std::unexpected(PageJson(gate.error()));
  co_return std::unexpected(PageJson(auth::kAppleNotConfiguredText));
}

boost::asio::awaitable<CommandOutcome> oauth_apple_native_command(CommandContext) {
  co_return std::unexpected(PageJson(auth::kAppleNativeText));
}

}  // namespace corvane::commands
