#pragma once
// Emission of the core host's events to every window; failures are ignored.
#include <string_view>

#include "app/app.hpp"
#include "json/page_json.hpp"

namespace corvane::core {

void emit_core_event(const AppHandle& app, std::string_view name, const PageJson& payload);

}  // namespace corvane::core
