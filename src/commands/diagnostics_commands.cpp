/*
 * Four async command bodies for the Support pane's diagnostic report. Each one reads its arguments
 * and awaits one diagnostics call, then turns the result into the page answer: a failed result
 * answers with its error text, and an empty result answers null. The preview command and the
 * page-event command also write a line to the diagnostic log.
 */
#include "commands/diagnostics_commands.hpp"

#include "commands/command_outcomes.hpp"
#include "diag/diagnostic_log.hpp"
#include "diagnostics/diagnostic_events.hpp"
#include "diagnostics/report_builder.hpp"
#include "diagnostics/report_export.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> diagnostics_preview_command(CommandContext context) {
  // The build is logged before the report is built, so the attempt is on record even when building
  // fails.
  diag::append_diagnostic_line("action", "support.diagnostics.build", "");
  auto preview = co_await diagnostics::build_diagnostic_report(context.app);
  if (!preview) co_return failed(std::move(preview.error()));
  co_return std::move(*preview);
}

boost::asio::awaitable<CommandOutcome> diagnostics_export_command(CommandContext context) {
  std::string report_id = context.args.text("reportId");
  auto saved = co_await diagnostics::export_diagnostic_report(context.app, report_id);
  if (!saved) co_return failed(std::move(saved.error()));
  // The saved result is an optional inside the expected: a failure answers the error, an empty
  // optional answers null, and otherwise the saved value itself is the answer.
  if (!*saved) co_return PageJson(nullptr);
  co_return PageJson(**saved);
}

boost::asio::awaitable<CommandOutcome> diagnostics_reveal_command(CommandContext context) {
  std::string path = context.args.text("path");
  auto revealed = co_await diagnostics::reveal_saved_report(context.app, path);
  co_return null_or_failed(revealed);
}

boost::asio::awaitable<CommandOutcome> diagnostics_event_command(CommandContext context) {
  const auto event = context.args.text("event");
  const auto allowed = diagnostics::check_diagnostic_event(diagnostics::diagnostic_event_contract(), event);
  // An event name outside the contract is refused here, before anything reaches the log, so only
  // contract events are ever written as "ui" lines.
  if (!allowed) co_return failed(allowed.error());
  diag::append_diagnostic_line("ui", event, "");
  co_return PageJson(nullptr);
}

}  // namespace corvane::commands
