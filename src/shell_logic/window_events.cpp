/*
 * Turns window close and exit requests into either hiding the window or the quit sequence, which
 * runs detached on the app's runtime with exit code 0.
 */
#include "shell_logic/window_events.hpp"

#include "async/async_runtime.hpp"
#include "shell_logic/quit.hpp"

namespace corvane {

void on_window_close_requested(const AppHandle& app, std::string_view label) {
  if (label == "main") {
    spawn_detached(app->runtime(), quit_after_core_stop(app, 0));
    return;
  }
  app->shell().hide_window(label);
}

void on_exit_requested_without_code(const AppHandle& app) {
  // A true result means a quit is already under way, so no second sequence starts.
  if (swap_quitting()) return;
  spawn_detached(app->runtime(), quit_after_core_stop(app, 0));
}

}  // namespace corvane
