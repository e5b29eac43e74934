/*
 * Adapts the core module's stop, supervisor-reset and stopped-state functions to the auth module's
 * CoreControl interface. Each call first looks up the application's AppState through state_of.
 */
#include "app/core_control.hpp"

#include <stdexcept>

#include "app/app_state.hpp"
#include "core/stop_core.hpp"

namespace corvane::auth {
namespace {

AppState& state_of(const AppHandle& app) {
  auto state = app->state().get<AppState>();
  // Throws instead of dereferencing a missing state, so any control call made before the AppState
  // exists fails as a logic error.
  if (!state) throw std::logic_error("the application state is not built yet");
  return *state;
}

class HostCoreControl final : public CoreControl {
 public:
  boost::asio::awaitable<std::expected<void, std::string>> stop_core(AppHandle app,
                                                                    std::chrono::seconds deadline) override {
    auto stopped = co_await core::stop_core(state_of(app), deadline);
    co_return stopped;
  }
  void reset_core_supervisor(const AppHandle& app) override { core::reset_core_supervisor(state_of(app)); }
  void set_core_stopped(const AppHandle& app) override { core::set_core_stopped(state_of(app), app); }
};

}  // namespace

std::shared_ptr<CoreControl> make_core_control() { return std::make_shared<HostCoreControl>(); }

}  // namespace corvane::auth
