#include "commands/google_commands.hpp"

#include "auth/account_context.hpp"
#include "auth/google_device_sign_in.hpp"
#include "auth/google_sign_in.hpp"
#include "log/log.hpp"

namespace corvane::commands {

// Holds the host command lock from before the gate until the browser was asked
// to open, so two starts never interleave. No browser is not a failure: the
// interface offers the address for copying.
boost::asio::awaitable<CommandOutcome> oauth_google_start_command(CommandContext context) {
  auto command_lock = auth::host_state(context.app).command_lock;
  auto held = co_await command_lock->lock();
  auto started = co_await auth::start_google_loopback_sign_in(context.app, auth::kGoogleBrowserTimeLimit);
  if (!started) co_return std::unexpected(PageJson(started.error()));
  const auto opened = auth::open_sign_in_page(context.app, *started);
  if (!opened) log::warn(log::kTargetCommands, "no browser opened for Google sign-in: " + opened.error());
  co_return PageJson(*started);
}

boost::asio::awaitable<CommandOutcome> oauth_google_paste_command(CommandContext context) {
  std::string address = context.args.text("address");
  auto completed = co_await auth::complete_from_callback_address(context.app, std::move(address));
  if (!completed) co_return std::unexpected(PageJson(completed.error()));
  co_return PageJson(nullptr);
}

boost::asio::awaitable<CommandOutcome> oauth_google_device_start_command(CommandContext context) {
  auto command_lock = auth::host_state(context.app).command_lock;
  auto held = co_await command_lock->lock();
  auto answer = co_await auth::start_google_device_sign_in(context.app);
  if (!answer) co_return std::unexpected(PageJson(answer.error()));
  co_return std::move(*answer);
}

}  // namespace corvane::commands
