#include "commands/account_commands.hpp"

#include "auth/account_context.hpp"
#include "auth/account_delete.hpp"
#include "auth/password_sign_in.hpp"
#include "auth/session_state.hpp"
#include "auth/session_verify.hpp"
#include "auth/sign_in_attempts.hpp"
#include "auth/sign_out.hpp"

namespace corvane::commands {
namespace {

// Success becomes JSON null; a failure becomes its text as the error page.
CommandOutcome null_or_error(const std::expected<void, std::string>& outcome) {
  if (outcome) return PageJson(nullptr);
  return std::unexpected(PageJson(outcome.error()));
}

}  // namespace

// Translates account-session commands into calls to the auth layer and shapes their results into
// page JSON. Session state is read on the blocking pool; verification, sign-out, deletion and
// password sign-in are awaited directly. Sign-out and deletion share null_or_error. Cancelling
// pending sign-ins always reports success.
boost::asio::awaitable<CommandOutcome> auth_state_command(CommandContext context) {
  auto& host = auth::host_state(context.app);
  const auto state = co_await auth::on_blocking_pool(context.app, [&host] { return auth::session_state(host); });
  co_return auth::session_state_json(state);
}

boost::asio::awaitable<CommandOutcome> session_verify_command(CommandContext context) {
  const auto state = co_await auth::verify_account_session(context.app);
  co_return auth::session_state_json(state);
}

boost::asio::awaitable<CommandOutcome> sign_out_command(CommandContext context) {
  const auto outcome = co_await auth::sign_out_flow(context.app);
  co_return null_or_error(outcome);
}

boost::asio::awaitable<CommandOutcome> account_delete_command(CommandContext context) {
  const auto outcome = co_await auth::delete_account(context.app);
  co_return null_or_error(outcome);
}

boost::asio::awaitable<CommandOutcome> account_password_command(CommandContext context) {
  // Each argument is read as text and moved on, so the auth layer decides what an empty or missing
  // value means.
  auto intent = context.args.text("intent");
  auto email = context.args.text("email");
  auto password = context.args.text("password");
  auto answer = co_await auth::account_password(context.app, std::move(intent), std::move(email), std::move(password));
  if (!answer) co_return std::unexpected(PageJson(answer.error()));
  co_return std::move(*answer);
}

boost::asio::awaitable<CommandOutcome> oauth_cancel_command(CommandContext context) {
  // No result is checked, so this command always answers with JSON null.
  co_await auth::cancel_pending_sign_ins(auth::host_state(context.app));
  co_return PageJson(nullptr);
}

}  // namespace corvane::commands
