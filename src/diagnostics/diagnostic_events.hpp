#pragma once
// The web interface's events recorded in the diagnostic log: only names of the
// shared contract (contracts/diagnostic-events.json, compiled in).
#include <expected>
#include <string>
#include <string_view>

namespace corvane::diagnostics {

inline constexpr std::size_t kMaxDiagnosticEventBytes = 80;
inline constexpr std::string_view kEventContractUnavailable = "Diagnostic event contract is unavailable.";
inline constexpr std::string_view kEventNotAllowed = "That app event is not allowed.";

// The compiled-in contract text: a JSON array of names.
std::string_view diagnostic_event_contract();

// Accepts `event` when the contract (parsed anew) lists it exactly and it is at
// most 80 bytes; otherwise one of the two texts above.
std::expected<void, std::string> check_diagnostic_event(std::string_view contract, std::string_view event);

}  // namespace corvane::diagnostics
