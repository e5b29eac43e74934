#include "diagnostics/acceptance_runner.hpp"

namespace corvane::acceptance {

// The script needs the vault, the core and the account stub; until they exist
// the runner does nothing, while acceptance mode still isolates the data directory.
boost::asio::awaitable<void> run_acceptance(AppHandle, AcceptancePhase) { co_return; }

}  // namespace corvane::acceptance
