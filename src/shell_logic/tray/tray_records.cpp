/*
 * Supplies the tray menu's three starting items, and registers the tray's shared records in the
 * state store at start-up: the status item, the latest snapshot and the mirror line ids.
 */
#include "shell_logic/tray/tray_records.hpp"

#include <memory>

namespace corvane::core {

std::vector<TrayMenuItemSpec> initial_tray_menu_items() {
  return {
      {std::string(kTrayShowId), "Show Corvane", true},
      {std::string(kTrayStatusId), "Status: starting\u2026", false},
      {std::string(kTrayQuitId), "Quit", true},
  };
}

void register_tray_records(StateStore& state) {
  state.manage(std::make_shared<TrayStatusItem>());
  state.manage(std::make_shared<MirrorStore>());
  state.manage(std::make_shared<TrayMirrorItems>());
}

}  // namespace corvane::core
