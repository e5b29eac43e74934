#pragma once
// The tray's shared records in the managed state. Each is registered at start-up
// only when none of its type is there yet.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/state_store.hpp"
#include "app/shell_interface.hpp"
#include "shell_logic/tray/tray_mirror.hpp"

namespace corvane::core {

inline constexpr std::string_view kTrayShowId = "show";
inline constexpr std::string_view kTrayStatusId = "status";
inline constexpr std::string_view kTrayQuitId = "quit";
inline constexpr std::string_view kTrayMirrorIdPrefix = "mirror-";
inline constexpr std::string_view kTrayWindowLabel = "tray";

// The latest snapshot, or none before the first `tray_mirror_set`.
struct MirrorStore {
  std::mutex mutex;
  std::optional<MirrorSnapshot> snapshot;
};

// The ids of the mirror lines now in the tray menu, in menu order. The menu itself
// is the shell's; holding this lock keeps two rebuilds from interleaving.
struct TrayMirrorItems {
  std::mutex mutex;
  std::vector<std::string> ids;
};

// The status line of the tray menu, by its id in the shell's menu.
struct TrayStatusItem {
  std::string id{kTrayStatusId};
};

// "Show Corvane", "Status: starting…" (disabled), "Quit".
std::vector<TrayMenuItemSpec> initial_tray_menu_items();

void register_tray_records(StateStore& state);

}  // namespace corvane::core
