/*
 * Checks an app event name against a JSON array of allowed names, parsed without exceptions on
 * every call. A contract that is not an array of strings gives the unavailable text; a name longer
 * than 80 bytes or not listed gives the not-allowed text.
 */
#include "diagnostics/diagnostic_events.hpp"

#include <nlohmann/json.hpp>

#include "corvane/diagnostic_events.hpp"

namespace corvane::diagnostics {

std::string_view diagnostic_event_contract() { return kDiagnosticEventContract; }

std::expected<void, std::string> check_diagnostic_event(std::string_view contract, std::string_view event) {
  const auto names = nlohmann::json::parse(contract, nullptr, false);
  if (!names.is_array()) return std::unexpected(std::string(kEventContractUnavailable));
  for (const auto& name : names) {
    if (!name.is_string()) return std::unexpected(std::string(kEventContractUnavailable));
  }
  if (event.size() <= kMaxDiagnosticEventBytes) {
    for (const auto& name : names) {
      if (name.get_ref<const std::string&>() == event) return {};
    }
  }
  return std::unexpected(std::string(kEventNotAllowed));
}

}  // namespace corvane::diagnostics
