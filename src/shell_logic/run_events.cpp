/*
 * Runs the exit-time core stop only when no quit path has already claimed QUITTING.
 */
#include "shell_logic/run_events.hpp"

#include "shell_logic/quit.hpp"

namespace corvane {

void on_loop_exit(const AppHandle& app) {
  if (swap_quitting()) return;
  block_on(app->runtime(), stop_core_for_quit(app, kExitStopDeadline));
}

}  // namespace corvane
