/*
 * Commands of the import from an earlier edition. Status and keychain import both require the
 * account check first; status reads an import receipt from the data directory on the blocking
 * runtime, keychain import answers a default report, and the plain import answers null.
 */
#include "commands/swift_import_commands.hpp"

#include "async/async_runtime.hpp"
#include "app/paths.hpp"
#include "auth/session_verify.hpp"
#include "commands/command_outcomes.hpp"
#include "secrets/import_receipt.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> swift_import_status_command(CommandContext context) {
  auto gate = co_await auth::run_account_check(context.app);
  if (!gate) co_return failed(std::move(gate.error()));
  using Read = std::expected<std::optional<secrets::ImportReport>, std::string>;
  Read receipt = co_await run_blocking(context.app->runtime(), []() -> Read {
    try {
      return secrets::read_import_receipt(data_dir());
    } catch (...) {
      return std::unexpected(std::string(secrets::kReceiptJobStoppedText));
    }
  });
  if (!receipt) co_return failed(std::move(receipt.error()));
  // An absent receipt answers null rather than a report.
  if (!*receipt) co_return PageJson(nullptr);
  co_return secrets::import_report_json(**receipt);
}

boost::asio::awaitable<CommandOutcome> swift_keychain_import_command(CommandContext context) {
  auto gate = co_await auth::run_account_check(context.app);
  if (!gate) co_return failed(std::move(gate.error()));
  // Nothing is imported here: a default-constructed report is answered.
  co_return secrets::import_report_json(secrets::ImportReport{});
}

boost::asio::awaitable<CommandOutcome> swift_import_command(CommandContext) { co_return PageJson(nullptr); }

}  // namespace corvane::commands
