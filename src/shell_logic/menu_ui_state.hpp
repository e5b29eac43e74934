#pragma once
// The web interface's menu state: seven required booleans. Unknown keys are
// ignored; a key given twice refuses the whole record.
#include <expected>
#include <string>

#include "json/args_json.hpp"

namespace corvane::menu {

struct MenuUiState {
  bool shell;
  bool on_news;
  bool voice_open;
  bool voice_available;
  bool can_zoom_in;
  bool can_zoom_out;
  bool zoom_is_identity;
};

std::expected<MenuUiState, std::string> read_menu_ui_state(const commands::ArgValue& value);

}  // namespace corvane::menu
