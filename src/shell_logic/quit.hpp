#pragma once
// The single orderly way out: set QUITTING, stop the core within a deadline,
// then ask the event loop to exit.
#include <boost/asio/awaitable.hpp>

#include <chrono>

#include "app/app.hpp"

namespace corvane {

inline constexpr int QUIT_DEADLINE_SECS = 12;

// Sets QUITTING (never cleared) and answers whether it was already set.
bool swap_quitting();

// Stops the core; a stop that is not proved is logged as a warning and otherwise ignored.
boost::asio::awaitable<void> stop_core_for_quit(AppHandle app, std::chrono::seconds deadline);

// The quit sequence every user quit path runs.
boost::asio::awaitable<void> quit_after_core_stop(AppHandle app, int code);

// Asks the shell to leave its event loop with the code. When the shell cannot
// take the request, logs it and ends the process at once with the same code.
void exit_app(const AppHandle& app, int code);

}  // namespace corvane
