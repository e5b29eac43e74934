#pragma once
// The research core and the broker logins as the layers below them see them
// (sign-out and account deletion): stop the core within a deadline, reset its
// supervisor, report it stopped, cancel its requests in flight, cancel every
// running broker login. Declared here, implemented above
// (shell_logic/host_core_control.hpp) and registered in the managed state by the
// set-up; a test may put in one whose stop misses its deadline.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/app.hpp"

namespace corvane {

class CoreControl {
 public:
  virtual ~CoreControl() = default;
  virtual boost::asio::awaitable<std::expected<void, std::string>> stop_core(AppHandle app,
                                                                            std::chrono::seconds deadline) = 0;
  virtual void reset_core_supervisor(const AppHandle& app) = 0;
  virtual void set_core_stopped(const AppHandle& app) = 0;
  virtual void cancel_core_requests(const AppHandle& app) = 0;
  virtual void cancel_broker_logins() = 0;
};

// The registered control; throws std::logic_error before the set-up registered one.
inline std::shared_ptr<CoreControl> core_control(const AppHandle& app) {
  auto control = app->state().get<CoreControl>();
  if (!control) throw std::logic_error("the application state is not built yet");
  return control;
}

}  // namespace corvane
