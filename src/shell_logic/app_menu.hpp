#pragma once
// The application-menu vocabulary shared with the web interface. No menu bar is
// built on this platform; the table and the handler stay the program's words for
// quit, update check and the interface's menu actions.
#include <array>
#include <optional>
#include <string_view>

#include "app/app.hpp"

namespace corvane::menu {

struct MenuItem {
  std::string_view id;
  std::string_view label;
  std::optional<std::string_view> accelerator;  // "CmdOrCtrl" is Ctrl here
};

inline constexpr std::array<MenuItem, 18> APP_MENU_ITEMS = {{
    {"app.checkUpdates", "Check for Updates…", "CmdOrCtrl+U"},
    {"app.settings", "Settings…", "CmdOrCtrl+Comma"},
    {"app.quit", "Quit Corvane", "CmdOrCtrl+Q"},
    {"file.refresh", "Refresh Now", "CmdOrCtrl+R"},
    {"view.zoomIn", "Zoom In", "CmdOrCtrl+NumpadAdd"},
    {"view.zoomOut", "Zoom Out", "CmdOrCtrl+Minus"},
    {"view.zoomReset", "Actual Size", "CmdOrCtrl+0"},
    {"nav.research", "Research", "CmdOrCtrl+1"},
    {"nav.chat", "Chat", "CmdOrCtrl+2"},
    {"nav.portfolio", "Portfolio", "CmdOrCtrl+3"},
    {"nav.market", "Market", "CmdOrCtrl+4"},
    {"nav.news", "News", "CmdOrCtrl+5"},
    {"nav.settings", "Settings", "CmdOrCtrl+6"},
    {"nav.plugins", "Plugins", std::nullopt},
    {"nav.newChat", "New Chat", "CmdOrCtrl+N"},
    {"nav.switchChat", "Switch Chat…", std::nullopt},
    {"nav.palette", "Command Palette…", "CmdOrCtrl+K"},
    {"nav.voice", "Wake Corva", "CmdOrCtrl+Shift+V"},
}};

// Acts on the chosen item's id alone: quit, update check, or "menu://action" to
// the main window. Ids outside the table are ignored.
void on_menu_event(const AppHandle& app, std::string_view item_id);

}  // namespace corvane::menu

namespace corvane {

// Shows, un-minimizes and focuses "main", ignoring each step's failure.
void show_main_window(const AppHandle& app);

}  // namespace corvane
