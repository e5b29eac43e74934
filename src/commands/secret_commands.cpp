/*
 * Host commands for credentials. Each reads its arguments from the context, calls the secret store
 * or the core secret API, and turns the result into a command outcome. Only the status command
 * runs the account check first and moves its store read onto the credential job runner. The writes
 * await the core save, forget and enable calls directly and reduce their results to null or a
 * failure.
 */
#include "commands/secret_commands.hpp"

#include "auth/session_verify.hpp"
#include "commands/command_outcomes.hpp"
#include "core/api/secret_changes.hpp"
#include "secrets/credential_job.hpp"
#include "secrets/inventory.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> secret_status_command(CommandContext context) {
  // The account check comes before the scope is parsed, so a caller who fails the check gets the
  // check's error even when the scope is also bad.
  auto gate = co_await auth::run_account_check(context.app);
  if (!gate) co_return failed(std::move(gate.error()));
  auto scope = secrets::parse_secret_scope(context.args.text("scope"));
  if (!scope) co_return failed(std::move(scope.error()));
  // The job owns copies of the parsed scope and the name list because it runs on the credential
  // job runner after this frame suspends; a store error is turned into its display text.
  auto rows_job = [scope = *scope, names = context.args.text_list("names")]()
                                                -> std::expected<nlohmann::json, std::string> {
    auto status = secrets::secret_status_rows(scope, names);
    if (!status) return std::unexpected(status.error().display());
    return std::move(*status);
  };
  auto rows = co_await secrets::run_credential_job(context.app->runtime(), std::move(rows_job));
  if (!rows) co_return failed(std::move(rows.error()));
  co_return in_name_order(*rows);
}

boost::asio::awaitable<CommandOutcome> secret_set_command(CommandContext context) {
  auto scope = context.args.text("scope");
  // A single name and value become a one-entry map, so setting one secret and setting many share
  // the same save path.
  core::SecretEntries entries{{context.args.text("name"), context.args.text("value")}};
  auto saved = co_await core::save_secrets(context.app, std::move(scope), std::move(entries));
  co_return null_or_failed(saved);
}

boost::asio::awaitable<CommandOutcome> secret_set_many_command(CommandContext context) {
  auto scope = context.args.text("scope");
  auto values = context.args.text_map("values");
  auto saved = co_await core::save_secrets(context.app, std::move(scope), std::move(values));
  co_return null_or_failed(saved);
}

boost::asio::awaitable<CommandOutcome> secret_delete_command(CommandContext context) {
  auto scope = context.args.text("scope");
  auto name = context.args.text("name");
  auto existed = co_await core::forget_secret(context.app, std::move(scope), std::move(name));
  if (!existed) co_return failed(std::move(existed.error()));
  // Unlike the other writes, this answers the value that the forget call returned rather than
  // null.
  co_return PageJson(*existed);
}

boost::asio::awaitable<CommandOutcome> secret_set_enabled_command(CommandContext context) {
  auto scope = context.args.text("scope");
  auto name = context.args.text("name");
  // An absent or non-boolean flag is handled by the argument reader; the change's result is
  // reduced to null or its failure.
  const bool enabled = context.args.boolean("enabled");
  auto changed = co_await core::set_secret_enabled(context.app, std::move(scope), std::move(name), enabled);
  co_return null_or_failed(changed);
}

}  // namespace corvane::commands
