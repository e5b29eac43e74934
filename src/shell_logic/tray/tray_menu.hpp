#pragma once
// What the tray menu's items do: "show" brings the main window forward (the
// popover stays as it is), "quit" runs the quit sequence; other ids do nothing.
#include <string_view>

#include "app/app.hpp"

namespace corvane::core {

void on_tray_menu_event(const AppHandle& app, std::string_view item_id);

}  // namespace corvane::core
