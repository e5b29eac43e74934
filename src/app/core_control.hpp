#pragma once
// The research core as sign-out and account deletion see it: stop it within a
// deadline, reset its supervisor, report it stopped. The program's control
// calls the core host; a test may put in one whose stop misses its deadline.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "app/app.hpp"

namespace corvane::auth {

class CoreControl {
 public:
  virtual ~CoreControl() = default;
  virtual boost::asio::awaitable<std::expected<void, std::string>> stop_core(AppHandle app,
                                                                            std::chrono::seconds deadline) = 0;
  virtual void reset_core_supervisor(const AppHandle& app) = 0;
  virtual void set_core_stopped(const AppHandle& app) = 0;
};

std::shared_ptr<CoreControl> make_core_control();

}  // namespace corvane::auth
