#include "commands/record_readers.hpp"

#include "menu/menu_ui_state.hpp"

namespace corvane::commands {

std::expected<void, std::string> check_record(std::string_view record, const ArgValue& value) {
  if (record == "MenuUiState") {
    auto state = menu::read_menu_ui_state(value);
    if (!state) return std::unexpected(state.error());
    return {};
  }
  // The tray mirror snapshot is read strictly by the tray's own reader once it
  // exists; until then any JSON object passes.
  if (value.value.is_object()) return {};
  return std::unexpected("invalid type: " + std::string(value.value.is_array() ? "sequence" : "value") +
                         ", expected struct " + std::string(record));
}

}  // namespace corvane::commands
