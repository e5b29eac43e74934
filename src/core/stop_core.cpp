#include "core/stop_core.hpp"

#include "app/events.hpp"

namespace corvane::core {

boost::asio::awaitable<std::expected<void, std::string>> stop_core(AppState& state, std::chrono::seconds) {
  state.core_enabled.exchange(false);
  co_return std::expected<void, std::string>{};
}

void reset_core_supervisor(AppState& state) {
  if (state.core->restarts_locked.load()) return;
  state.core_enabled.exchange(false);
}

void set_core_stopped(AppState& state, const AppHandle&) {
  state.core_enabled.exchange(false);
  emit_app_event("core://status", nlohmann::json{{"state", "stopped"}});
}

}  // namespace corvane::core
