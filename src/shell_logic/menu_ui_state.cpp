/*
 * Reads the web interface's menu record into MenuUiState. The argument must be a JSON object
 * without repeated keys. Each of the seven keys is then looked up in turn and must hold a boolean.
 * The first failure returns its message and nothing further is read.
 */
#include "shell_logic/menu_ui_state.hpp"

#include <utility>

#include "commands/command_args.hpp"

namespace corvane::menu {

std::expected<MenuUiState, std::string> read_menu_ui_state(const commands::ArgValue& arg) {
  const auto& value = arg.value;
  if (!value.is_object()) {
    return std::unexpected("invalid type: " + commands::describe_json_value(value) + ", expected struct MenuUiState");
  }
  // The type is checked first, so a non-object is reported as the wrong type even when a key also
  // repeats.
  if (arg.has_repeated_key) return std::unexpected(std::string("duplicate field in struct MenuUiState"));

  MenuUiState state{};
  const std::pair<const char*, bool*> fields[] = {
      {"shell", &state.shell},           {"onNews", &state.on_news},          {"voiceOpen", &state.voice_open},
      {"voiceAvailable", &state.voice_available}, {"canZoomIn", &state.can_zoom_in},
      {"canZoomOut", &state.can_zoom_out}, {"zoomIsIdentity", &state.zoom_is_identity},
  };
  for (const auto& [key, target] : fields) {
    const auto it = value.find(key);
    if (it == value.end()) return std::unexpected(std::string("missing field `") + key + "`");
    if (!it->is_boolean()) {
      return std::unexpected("invalid type: " + commands::describe_json_value(*it) + ", expected a boolean");
    }
    *target = it->get<bool>();
  }
  return state;
}

}  // namespace corvane::menu
