#pragma once
// Acceptance mode: an isolated test instance driven by a harness. The mode is on only
// when the command line, the environment and a harness-prepared data directory all
// agree; any partial or inconsistent combination is refused with one sentence naming
// the first rule broken. The answer is decided once per process.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::acceptance {

enum class AcceptancePhase { SignedOut = 0, Full = 1, Relaunch = 2, Cleanup = 3 };

struct AcceptanceConfig {
  std::string namespace_id;               // 32 hex digits, letter case as given
  std::filesystem::path data_directory;   // canonical (realpath) form
  std::string vault_service;              // "Corvane.acceptance.<namespace>"
  AcceptancePhase phase;
  // CORVANE_ACCEPTANCE_ACCOUNT_API_BASE as given: the loopback account service
  // (a stub) that replaces the built-in one; checked where it is installed.
  std::optional<std::string> account_api_base;
};

// Off (nullopt), on (the configuration), or refused (the sentence shown to the harness).
using AcceptanceResult = std::expected<std::optional<AcceptanceConfig>, std::string>;

// Raw bytes of an environment variable; nullopt when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The phase's command-line name ("signed-out", "full", "relaunch", "cleanup").
std::string_view phase_name(AcceptancePhase phase);
std::optional<AcceptancePhase> phase_from_name(std::string_view name);

// Decides the mode from the process arguments (argv[0] included, raw bytes) and the
// environment. Reads the data directory and its marker; writes nothing.
AcceptanceResult parse_acceptance(std::span<const std::string> arguments, const EnvironmentLookup& environment);

// The process's arguments as the kernel recorded them (/proc/self/cmdline), argv[0] first.
std::vector<std::string> process_arguments();

// The process-wide answer: parsed on the first call, from the process arguments and
// environment; every later call (from any thread) gets the same object.
const AcceptanceResult& acceptance_config();

// "acceptance-<namespace>-<name>" in acceptance mode, the name unchanged otherwise.
std::string acceptance_namespaced(std::string_view name);
std::string acceptance_namespaced(const std::optional<AcceptanceConfig>& config, std::string_view name);

// "<service>.acceptance.<namespace>" in acceptance mode, the service unchanged otherwise.
std::string acceptance_service_name(std::string_view service);
std::string acceptance_service_name(const std::optional<AcceptanceConfig>& config, std::string_view service);

}  // namespace corvane::acceptance
