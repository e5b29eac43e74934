/*
 * Validates an argument value against a named record kind by running that kind's reader,
 * discarding the parsed record and passing on only the reader's error.
 */
#include "commands/record_readers.hpp"

#include "shell_logic/tray/tray_mirror.hpp"
#include "shell_logic/menu_ui_state.hpp"

namespace corvane::commands {

std::expected<void, std::string> check_record(std::string_view record, const ArgValue& value) {
  if (record == "MenuUiState") {
    auto state = menu::read_menu_ui_state(value);
    if (!state) return std::unexpected(state.error());
    return {};
  }
  if (record == "MirrorSnapshot") {
    auto snapshot = core::read_mirror_snapshot(value);
    if (!snapshot) return std::unexpected(snapshot.error());
    return {};
  }
  // Any other record name fails here, and an array value is described as a sequence: an array for
  // "Foo" gives "invalid type: sequence, expected struct Foo".
  return std::unexpected("invalid type: " + std::string(value.value.is_array() ? "sequence" : "value") +
                         ", expected struct " + std::string(record));
}

}  // namespace corvane::commands
