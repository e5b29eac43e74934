// The self-test's phase scripts with their collaborators replaced: what each
// check counts, where a script stops, and the small formatting rules.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "diagnostics/acceptance_runner.hpp"

namespace corvane::acceptance {
namespace {

using Result = std::expected<void, std::string>;

// A phase that goes well: every collaborator answers as the real ones do on a
// fresh machine; tests change the one they are about.
struct FakeMachine {
  // Every line the script writes, in order; the list is kept across runs of one machine.
  std::vector<std::string> lines;
  bool account = false;
  CoreView core{"stopped", false};
  // Counters behind logout_requests and session_requests; the per-step amounts let a test make a
  // step count zero or two.
  std::uint64_t logouts = 0;
  std::uint64_t sessions = 0;
  int logouts_per_sign_out = 1;
  int sessions_per_verify = 1;
  // When set, seed_session fails with this text and leaves the account absent.
  std::optional<std::string> seed_error;
  int seeds = 0;

  // Each lambda captures this, so the machine must outlive the steps and any run using them.
  // ensure_core_started refuses without an account, and sign_out clears both the account and the
  // core.
  AcceptanceSteps steps() {
    AcceptanceSteps s;
    s.write = [this](std::string_view line) { lines.emplace_back(line); };
    s.has_account = [this] { return account; };
    s.core_state = [this] { return core; };
    s.ensure_core_started = [this]() -> boost::asio::awaitable<Result> {
      if (!account) co_return std::unexpected(std::string("Sign in before using the research core."));
      core = {"ready", true};
      co_return Result();
    };
    s.sign_out = [this]() -> boost::asio::awaitable<Result> {
      logouts += logouts_per_sign_out;
      account = false;
      core = {"stopped", false};
      co_return Result();
    };
    s.verify_session = [this]() -> boost::asio::awaitable<auth::SessionState> {
      sessions += sessions_per_verify;
      auth::SessionState state;
      state.session = account ? auth::SessionStatus::Verified : auth::SessionStatus::None;
      co_return state;
    };
    s.seed_session = [this]() -> std::expected<std::string, std::string> {
      ++seeds;
      if (seed_error) return std::unexpected(*seed_error);
      account = true;
      return std::string("acceptance@localhost");
    };
    // Always reports the second core as refused, which is the passing outcome.
    s.contend = []() -> boost::asio::awaitable<ContendOutcome> {
      co_return ContendOutcome{true, "second core refused: corvaned: already running for this data directory"};
    };
    s.logout_requests = [this] { return logouts; };
    s.session_requests = [this] { return sessions; };
    // Returns at once, so a phase's HOLD costs no time.
    s.hold = [](std::uint64_t) -> boost::asio::awaitable<void> { co_return; };
    return s;
  }

  // Runs one phase on a private io_context until it finishes and returns the failure count;
  // machine state carries over to the next call.
  std::uint64_t run(AcceptancePhase phase) {
    auto s = steps();
    boost::asio::io_context io;
    auto failures = boost::asio::co_spawn(io, run_phase_script(phase, s), boost::asio::use_future);
    io.run();
    return failures.get();
  }

  // Takes each check name from a "FAIL name — reason" line: the text after "FAIL " up to the first
  // " — ".
  std::vector<std::string> failed_checks() const {
    std::vector<std::string> names;
    for (const auto& line : lines) {
      if (line.starts_with("FAIL ")) names.push_back(line.substr(5, line.find(" \u2014 ") - 5));
    }
    return names;
  }
};

TEST(AcceptanceScript, AFreshMachinePassesEveryPhaseInTurn) {
  FakeMachine machine;
  EXPECT_EQ(machine.run(AcceptancePhase::SignedOut), 0u);
  // The signed-out phase writes HOLD with the default 10 seconds before its last check.
  EXPECT_EQ(machine.lines, (std::vector<std::string>{
                               "PASS signed-out/no-account \u2014 a fresh install opens with no session",
                               "PASS signed-out/no-core \u2014 core state=stopped connected=false",
                               "PASS signed-out/ignition-refused \u2014 Sign in before using the research core.",
                               "HOLD 10",
                               "PASS signed-out/still-no-core \u2014 after 10s: state=stopped connected=false",
                           }));
  // The phases share one machine, so Full leaves the account that Relaunch then restores.
  EXPECT_EQ(machine.run(AcceptancePhase::Full), 0u);
  EXPECT_EQ(machine.run(AcceptancePhase::Relaunch), 0u);
  EXPECT_EQ(machine.lines.back(), "PASS relaunch/ready \u2014 state=ready connected=true");
  EXPECT_EQ(machine.run(AcceptancePhase::Cleanup), 0u);
  EXPECT_TRUE(machine.failed_checks().empty());
}

TEST(AcceptanceScript, CountingChecksReadTheStubAroundTheirStep) {
  // The sign-out check passes only when exactly one logout request happens, so both zero and two
  // fail it and nothing else.
  for (const int revocations : {0, 2}) {
    FakeMachine machine;
    machine.logouts_per_sign_out = revocations;
    EXPECT_EQ(machine.run(AcceptancePhase::Full), 1u) << revocations;
    EXPECT_EQ(machine.failed_checks(), std::vector<std::string>{"full/sign-out-revoked"}) << revocations;
  }
  FakeMachine machine;
  machine.account = true;
  // Two session requests for one verify likewise fail only the session-verified check.
  machine.sessions_per_verify = 2;
  EXPECT_EQ(machine.run(AcceptancePhase::Relaunch), 1u);
  EXPECT_EQ(machine.failed_checks(), std::vector<std::string>{"relaunch/session-verified"});
}

TEST(AcceptanceScript, RelaunchWithoutAnEarlierFullFails) {
  FakeMachine machine;
  // Without an earlier Full there is no account, so restore, verify and ignition each fail.
  EXPECT_EQ(machine.run(AcceptancePhase::Relaunch), 3u);
  EXPECT_EQ(machine.failed_checks(),
            (std::vector<std::string>{"relaunch/session-restored", "relaunch/session-verified",
                                      "relaunch/ignite-handshake-hydrate"}))
      << "the failed ignition makes no ready check";
}

TEST(AcceptanceScript, AFailedSeedingEndsTheScript) {
  FakeMachine machine;
  machine.seed_error = "vault operation failed: the keyring is locked";
  EXPECT_EQ(machine.run(AcceptancePhase::Full), 1u);
  // A failed seeding writes its one FAIL line and ends the script, with seed_session called once.
  EXPECT_EQ(machine.lines,
            std::vector<std::string>{"FAIL full/seed-session \u2014 vault operation failed: the keyring is locked"});
  EXPECT_EQ(machine.seeds, 1);
}

TEST(AcceptanceLines, HoldSettings) {
  // Unset or anything other than an optional "+" then digits that fit in 64 bits falls back to 10;
  // "0" and the 64-bit maximum are kept.
  const std::vector<std::pair<std::optional<std::string>, std::uint64_t>> cases = {
      {std::nullopt, 10}, {"", 10}, {"5s", 10}, {"-5", 10}, {" 5", 10}, {"+", 10},
      {"123456789012345678901", 10}, {"18446744073709551616", 10}, {"+5", 5}, {"0", 0},
      {"18446744073709551615", 18446744073709551615ull},
  };
  for (const auto& [setting, seconds] : cases) EXPECT_EQ(parse_hold_seconds(setting), seconds) << setting.value_or("(unset)");
}

TEST(AcceptanceLines, NoticesAndRefusalsOnOneLine) {
  EXPECT_EQ(notice_literal(std::nullopt), "None");
  EXPECT_EQ(notice_literal(std::string("a \"b\" \\ \n\r\t") + '\0' + "\x01\x7f\u0085 é"),
            "Some(\"a \\\"b\\\" \\\\ \\n\\r\\t\\0\\u{1}\\u{7f}\\u{85} é\")");
  // Trims both ends and joins the lines with single spaces.
  EXPECT_EQ(one_line("  corvaned: already running\nfor this data directory\n"),
            "corvaned: already running for this data directory");
}

}  // namespace
}  // namespace corvane::acceptance
