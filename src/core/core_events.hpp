#pragma once
// Emission of the core host's events to every window; failures are ignored.
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.hpp"

namespace corvane::core {

void emit_core_event(const AppHandle& app, std::string_view name, const nlohmann::json& payload);

}  // namespace corvane::core
