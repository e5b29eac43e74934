#pragma once
// The process-wide application-handle slot and event emission for code that
// holds no handle of its own. Emission is best effort: it never fails and never throws.
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

#include "app/app.hpp"
#include "json/page_json.hpp"

namespace corvane {

// Fills the slot, replacing an earlier handle. The slot is never emptied.
void set_app_handle(AppHandle handle);
std::optional<AppHandle> app_handle();

// The shell's event-name rule: every character a Unicode letter or digit, or one
// of "-", "/", ":" and "_". The empty name passes; text that is not UTF-8 does not.
bool validate_event_name(std::string_view name);

// Emits to every window. Nothing happens before the slot is filled, for a name
// that breaks the rule, or for a payload that does not serialise (invalid UTF-8).
void emit_app_event(std::string_view name, const PageJson& payload) noexcept;

}  // namespace corvane
