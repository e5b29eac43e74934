#pragma once
// The supervisor's tunables and the runtime timing contract compiled into the program.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace corvane::core {

struct CoreTiming {
  std::uint64_t handshake_secs = 10;
  std::uint64_t launch_retry_secs = 2;
  std::uint64_t short_run_secs = 10;
  double stop_grace_secs = 8.0;
  std::uint64_t poll_ms = 200;
};

// The contract as built into the program: key -> platform -> whole seconds.
std::string_view runtime_timing_contract();

// Reads one deadline for a platform from a contract text. Errors are the fatal
// stop texts: "compiled runtime timing contract" when the text does not parse,
// "supported platform runtime deadline" when the value is missing or not 1..60.
std::expected<std::uint64_t, std::string> read_runtime_deadline(std::string_view contract, std::string_view platform,
                                                               std::string_view key);

// The built-in value for this platform ("linux"); a bad value is a fatal stop.
std::uint64_t runtime_deadline_secs(std::string_view key);

// The tunables with the built-in handshake deadline.
CoreTiming built_in_core_timing();

}  // namespace corvane::core
