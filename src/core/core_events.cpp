#include "core/core_events.hpp"

namespace corvane::core {

void emit_core_event(const AppHandle& app, std::string_view name, const PageJson& payload) {
  try {
    app->shell().emit_event(name, payload, std::nullopt);
  } catch (...) {
    // Best effort: an event the shell cannot deliver is dropped.
  }
}

}  // namespace corvane::core
