#pragma once
// The research core's environment: never the host's, but a short list rebuilt at
// every launch so that nothing of the user's shell (proxies, checkout overrides,
// interpreter settings) leaks into the core.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::core {

using EnvironmentEntry = std::pair<std::string, std::string>;

// The host's environment as read once, in its own order. Entries whose name or
// value is not UTF-8 are left out, as if absent.
std::vector<EnvironmentEntry> read_host_environment();

struct CoreEnvironmentInputs {
  std::vector<EnvironmentEntry> host;
  std::optional<std::string> home;  // the user's profile directory as text, when known
  std::filesystem::path data_dir;
  std::filesystem::path core_root;
};

// The variables in the order they are given to the core:
// PATH, HOME, USERPROFILE, TEMP, TMP, TMPDIR, CORVANE_DATA_DIR, PYTHONDONTWRITEBYTECODE,
// PYTHONNOUSERSITE, CORVANE_EPHEMERAL_PORT, CORVANE_VAULT_MANAGED, PYTHONPATH.
std::vector<EnvironmentEntry> build_core_environment(const CoreEnvironmentInputs& inputs);

}  // namespace corvane::core
