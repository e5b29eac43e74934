/*
 * Maps tray ids to actions. Quit runs detached on the runtime with exit code 0, so this handler
 * returns without waiting for the core stop.
 */
#include "shell_logic/tray/tray_menu.hpp"

#include "shell_logic/quit.hpp"
#include "shell_logic/tray/tray_records.hpp"
#include "shell_logic/app_menu.hpp"

namespace corvane::core {

void on_tray_menu_event(const AppHandle& app, std::string_view item_id) {
  if (item_id == kTrayShowId) {
    show_main_window(app);
  } else if (item_id == kTrayQuitId) {
    spawn_detached(app->runtime(), quit_after_core_stop(app, 0));
  }
}

}  // namespace corvane::core
