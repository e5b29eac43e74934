/*
 * Sends a command's single answer through a shared channel. answer() passes the first outcome to
 * the sink, and fail_unexpectedly or destruction sends the fixed failure text if nothing was sent.
 */
#include "commands/command_call.hpp"

#include "log/log.hpp"

namespace corvane::commands {

CommandResponder::CommandResponder(std::string command, Sink sink)
    : channel_(std::make_shared<Channel>(std::move(command), std::move(sink))) {}

CommandResponder::~CommandResponder() {
  if (channel_ && !channel_->answered.load()) fail_unexpectedly("it ended without answering");
}

void CommandResponder::answer(CommandOutcome outcome) {
  // exchange sets the flag and returns its old value in one step, so of two racing answers only
  // the first reaches the sink. A moved-from responder holds a null channel and does nothing.
  if (!channel_ || channel_->answered.exchange(true)) return;
  channel_->sink(std::move(outcome));
}

void CommandResponder::fail_unexpectedly(std::string_view why) {
  if (!channel_ || channel_->answered.load()) return;
  log::error(log::kTargetCommands, "command " + channel_->command + " failed unexpectedly: " + std::string(why));
  answer(std::unexpected(PageJson(std::string(kUnexpectedFailure))));
}

}  // namespace corvane::commands
