#pragma once
// Local speech: speak a text aloud, transcribe a recording, stop by identity.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> speech_speak_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> speech_transcribe_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> speech_stop_command(CommandContext context);

}  // namespace corvane::commands
