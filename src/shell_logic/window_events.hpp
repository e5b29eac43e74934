#pragma once
// The shell's window and run-loop hooks, free of any toolkit.
#include <string_view>

#include "app/app.hpp"

namespace corvane {

// A close request never closes: "main" starts the quit sequence, any other window hides.
void on_window_close_requested(const AppHandle& app, std::string_view label);

// An exit request without an exit code (a termination signal): the shell keeps
// running, and the quit sequence starts unless a quit is already under way.
void on_exit_requested_without_code(const AppHandle& app);

}  // namespace corvane
