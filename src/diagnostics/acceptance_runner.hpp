#pragma once
// The scripted self-test of acceptance mode, started by the set-up: a loopback
// account stub in place of the account service, the phase's checks against the
// real vault, core, verification and sign-out, one line per check on standard
// output, then the verdict. The caller quits with the exit code it answers.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "app/acceptance_config.hpp"
#include "app/app.hpp"
#include "auth/session_state.hpp"
#include "diagnostics/acceptance_lines.hpp"
#include "diagnostics/intruder_core.hpp"

namespace corvane::acceptance {

using Step = std::function<boost::asio::awaitable<std::expected<void, std::string>>()>;

struct CoreView {
  std::string state;
  bool connected = false;
};

// What the phase scripts act on. The program uses the real ones
// (`acceptance_steps`); tests replace some to see how the checks count.
struct AcceptanceSteps {
  LineWriter write;
  std::function<bool()> has_account;  // read_account_summary answers a summary
  std::function<CoreView()> core_state;
  Step ensure_core_started;
  Step sign_out;
  std::function<boost::asio::awaitable<auth::SessionState>()> verify_session;
  std::function<std::expected<std::string, std::string>()> seed_session;  // the test address
  std::function<boost::asio::awaitable<ContendOutcome>()> contend;
  std::function<std::uint64_t()> logout_requests;
  std::function<std::uint64_t()> session_requests;
  std::function<boost::asio::awaitable<void>(std::uint64_t seconds)> hold;
  std::optional<std::string> hold_setting;  // CORVANE_ACCEPTANCE_HOLD_SECS as given
};

AcceptanceSteps acceptance_steps(const AppHandle& app);

// Runs one phase's checks; answers the number that failed.
boost::asio::awaitable<std::uint64_t> run_phase_script(AcceptancePhase phase, AcceptanceSteps& steps);

// The whole run: isolation and metadata lines, the stub, the phase, the verdict.
// Answers the exit code: 0 when every check passed, 1 otherwise.
boost::asio::awaitable<int> run_acceptance(AppHandle app, AcceptancePhase phase);

// The four session entries written in one vault transaction; the test address or the error text.
std::expected<std::string, std::string> seed_acceptance_session(const AppHandle& app);

}  // namespace corvane::acceptance
