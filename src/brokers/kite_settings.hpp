#pragma once
// What the Kite session commands reach besides the vault: Kite's API and login
// page, the wall clock, the credential window, the research core's controls
// and the browser login's port and timings. The program uses the defaults
// (the brokers' origins in force, the system clock, the window beside the host,
// the registered core control); a test changes the record before its call.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/core_control.hpp"
#include "brokers/kite_revocation.hpp"
#include "brokers/kite_session_clock.hpp"

namespace corvane::brokers {

// The system clock in whole Unix seconds, rounded down; negative before 1970.
std::int64_t kite_unix_seconds();

struct KiteSettings {
  // Kite's API (profile, token exchange, revocation); nothing: the origin in force.
  std::optional<std::string> api_origin;
  // Kite's login page; nothing: the origin in force.
  std::optional<std::string> login_origin;
  std::chrono::milliseconds api_time_limit{15000};
  // Unix seconds of the system clock, negative before 1970.
  KiteClock clock = &kite_unix_seconds;
  // The credential window's program; nothing: the one beside the host.
  std::optional<std::filesystem::path> form_program;
  // The core's stop, reset and request cancel; nothing: the registered control.
  std::shared_ptr<CoreControl> core;
  std::chrono::seconds core_stop_deadline{20};
  // The browser login: callback port, wait for the redirect, cancel watch period.
  std::uint16_t callback_port = 5310;
  std::chrono::milliseconds login_deadline{std::chrono::seconds(180)};
  std::chrono::milliseconds watch_period{100};
  // Told each step of the connect as it passes (the crash suite kills there).
  std::function<void(std::string_view step)> observe;

  KiteApi api() const;
  std::string login() const;
  std::shared_ptr<CoreControl> core_control_of(const AppHandle& app) const;
};

// The application's record, made with the defaults on first use.
KiteSettings& kite_settings(const AppHandle& app);

}  // namespace corvane::brokers
