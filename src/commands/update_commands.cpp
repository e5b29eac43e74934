/*
 * Update commands that read or change the shared update record. Status writes the installed
 * version into the record and answers a snapshot; cancel changes the record under its lock and
 * fires the running install's signal afterwards; check awaits the updater and answers the state it
 * returns.
 */
#include "commands/update_commands.hpp"

#include "commands/command_outcomes.hpp"
#include "updates/update_check.hpp"
#include "updates/update_state.hpp"
#include "updates/update_texts.hpp"

namespace corvane::commands {

CommandOutcome update_status_command(const CommandContext& context) {
  auto& record = updates::update_record(context.app);
  // The installed version and build are written into the record on each status call, so the
  // snapshot carries the running build.
  updates::set_installed_version(record, updates::installed_version(), updates::installed_build());
  return updates::update_state_json(updates::snapshot_update_state(record));
}

CommandOutcome update_cancel_command(const CommandContext& context) {
  using updates::UpdatePhase;
  const std::string offer_id = context.args.text("offerId");
  std::shared_ptr<updates::CancelSignal> signal;
  auto outcome = updates::update_record(context.app).with(
      [&](updates::UpdateRecord& r) -> std::expected<updates::UpdateState, std::string_view> {
        // A missing or different offer id means the caller is cancelling a stale offer; the record
        // is left unchanged.
        if (!r.state.offer_id || *r.state.offer_id != offer_id) return std::unexpected(updates::texts::kOfferChanged);
        const auto phase = r.state.phase;
        // Only the downloading, verifying and stopping phases can be cancelled; any other phase is
        // refused.
        if (phase != UpdatePhase::Downloading && phase != UpdatePhase::Verifying && phase != UpdatePhase::Stopping) {
          return std::unexpected(updates::texts::kNotCancellable);
        }
        // The signal is copied out so it can be fired after the record lock is released; the
        // revision moves so listeners see a new state.
        signal = r.cancel;
        ++r.state.revision;
        r.state.phase = UpdatePhase::Cancelled;
        return updates::snapshot_of(r);
      });
  if (!outcome) return failed(std::string(outcome.error()));
  // The install's wake-ups run outside the updater lock.
  if (signal) signal->cancel();
  updates::emit_update_state(*outcome);
  return updates::update_state_json(*outcome);
}

boost::asio::awaitable<CommandOutcome> update_check_command(CommandContext context) {
  // An absent userInitiated counts as false.
  const bool user_initiated = context.args.optional_boolean("userInitiated").value_or(false);
  auto state = co_await updates::check_for_update(context.app, user_initiated);
  co_return updates::update_state_json(state);
}

}  // namespace corvane::commands
