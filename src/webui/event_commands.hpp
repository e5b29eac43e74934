#pragma once
// The shell's event commands a page may use: subscribe ("plugin:event|listen",
// {event}) answering a listener id, and unsubscribe ("plugin:event|unlisten",
// {event, eventId}). Emitting is refused by the permission check before this.
#include <optional>
#include <string_view>

#include "webui/event_listeners.hpp"
#include "json/args_json.hpp"
#include "commands/command_call.hpp"

namespace corvane::bridge {

inline constexpr std::string_view kListenCommand = "plugin:event|listen";
inline constexpr std::string_view kUnlistenCommand = "plugin:event|unlisten";

// nullopt when the key is not an event command this bridge serves.
std::optional<commands::CommandOutcome> handle_event_command(EventListeners& listeners, std::string_view key,
                                                             const commands::ParsedArgs& args);

}  // namespace corvane::bridge
