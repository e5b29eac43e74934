/*
 * Implements the core control port by forwarding each call to the core and broker functions. Each
 * call looks up the core state or the cancel registry from the application handle.
 * make_host_core_control hands out a new shared instance on every call.
 */
#include "shell_logic/host_core_control.hpp"

#include "brokers/attempt_registry.hpp"
#include "core/api/cancel_registry.hpp"
#include "core/core_state.hpp"
#include "core/stop_core.hpp"

namespace corvane {
namespace {

class HostCoreControl final : public CoreControl {
 public:
  boost::asio::awaitable<std::expected<void, std::string>> stop_core(AppHandle app,
                                                                    std::chrono::seconds deadline) override {
    // Passes the stop result through unchanged, its error text included.
    auto stopped = co_await core::stop_core(core::core_state(app), deadline);
    co_return stopped;
  }
  void reset_core_supervisor(const AppHandle& app) override { core::reset_core_supervisor(core::core_state(app)); }
  void set_core_stopped(const AppHandle& app) override { core::set_core_stopped(core::core_state(app), app); }
  void cancel_core_requests(const AppHandle& app) override {
    core::cancel_all_core_requests(core::cancel_registry(app));
  }
  void cancel_broker_logins() override { brokers::cancel_all_broker_logins(); }
};

}  // namespace

std::shared_ptr<CoreControl> make_host_core_control() { return std::make_shared<HostCoreControl>(); }

}  // namespace corvane
