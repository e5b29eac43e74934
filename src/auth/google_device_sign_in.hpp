#pragma once
// Google sign-in on another device: a loopback attempt with a long time limit
// whose redirect address the account service hands back once the user has
// finished on the other device.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "json/page_json.hpp"

namespace corvane::auth {

inline constexpr std::chrono::seconds kGoogleDeviceTimeLimit{600};

// The effective expiry (0..600 s) and poll interval (2..30 s) of a start answer.
std::int64_t effective_device_expiry(const nlohmann::json& answer);
std::int64_t effective_device_interval(const nlohmann::json& answer);

// {"user_code", "verification_uri", "expires_in"}, or the error text (the
// attempt then has been cancelled). The caller holds the host command lock.
boost::asio::awaitable<std::expected<PageJson, std::string>> start_google_device_sign_in(
    AppHandle app, std::chrono::milliseconds time_limit = kGoogleDeviceTimeLimit);

}  // namespace corvane::auth
