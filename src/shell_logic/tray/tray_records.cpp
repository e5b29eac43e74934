#include "shell_logic/tray/tray_records.hpp"

#include <memory>

#include "core/core_state_listener.hpp"
#include "shell_logic/tray/tray_status.hpp"

namespace corvane::core {
namespace {

// The status line follows the core's state.
class TrayStatusListener final : public CoreStateListener {
 public:
  void on_core_state(App& app, std::string_view state) override { set_tray_status_line(app, state); }
};

}  // namespace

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
  state.manage(std::shared_ptr<CoreStateListener>(std::make_shared<TrayStatusListener>()));
}

}  // namespace corvane::core
