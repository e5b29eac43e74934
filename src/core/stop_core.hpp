#pragma once
// Stops the research core within a deadline. Until the supervisor exists there
// is never a core running, so the stop is always proved.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <string>

#include "app/app_state.hpp"

namespace corvane::core {

boost::asio::awaitable<std::expected<void, std::string>> stop_core(AppState& state, std::chrono::seconds deadline);

}  // namespace corvane::core
