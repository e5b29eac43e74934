/*
 * Answers a page's listen and unlisten calls. Each reads its arguments against a fixed spec and
 * refuses bad input with an error the page sees. Otherwise it subscribes or unsubscribes through
 * the window's EventListeners. Any other key gets nullopt so the caller can offer it to other
 * handlers.
 */
#include "webui/event_commands.hpp"

#include "app/events.hpp"
#include "commands/command_args.hpp"

namespace corvane::bridge {
namespace {

using commands::ArgSpec;
using commands::ArgType;

constexpr ArgSpec kListenArgs[] = {{"event", ArgType::Text, {}, false}};
constexpr ArgSpec kUnlistenArgs[] = {{"event", ArgType::Text, {}, false}, {"eventId", ArgType::U64, {}, false}};

// Wraps an error text as the failed CommandOutcome returned to the page.
commands::CommandOutcome refuse(std::string text) { return std::unexpected(PageJson(std::move(text))); }

}  // namespace

std::optional<commands::CommandOutcome> handle_event_command(EventListeners& listeners, std::string_view key,
                                                             const commands::ParsedArgs& args) {
  if (key == kListenCommand) {
    const commands::CommandSpec spec{kListenCommand, commands::CommandMode::Sync, kListenArgs, {}};
    auto read = commands::read_command_args(spec, args);
    if (!read) return refuse(read.error());
    auto event = read->text("event");
    if (!validate_event_name(event)) {
      // The name is quoted through a JSON dump, so quotes or control characters in it are escaped
      // in the message.
      return refuse(commands::invalid_args_error("event", key, "invalid value: event name " + nlohmann::json(event).dump()));
    }
    return PageJson(listeners.listen(std::move(event)));
  }
  if (key == kUnlistenCommand) {
    const commands::CommandSpec spec{kUnlistenCommand, commands::CommandMode::Sync, kUnlistenArgs, {}};
    auto read = commands::read_command_args(spec, args);
    if (!read) return refuse(read.error());
    // The answer is null whether or not a listener was removed, so a stale or mismatched id is not
    // reported back.
    listeners.unlisten(read->text("event"), read->u64("eventId"));
    return PageJson(nullptr);
  }
  return std::nullopt;
}

}  // namespace corvane::bridge
