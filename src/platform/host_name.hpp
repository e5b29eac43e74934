#pragma once
// The computer's name for the start-up snapshot: the system host name, then
// "/etc/hostname", then the output of the command `hostname`; resolved once.
#include <functional>
#include <optional>
#include <string>

namespace corvane::core {

struct HostNameSources {
  std::function<std::optional<std::string>()> system_name;   // gethostname
  std::function<std::optional<std::string>()> hostname_file; // "/etc/hostname"
  std::function<std::optional<std::string>()> hostname_command;  // stdout of `hostname` when it exited 0
};

HostNameSources system_host_name_sources();

// The first candidate that, trimmed, is not empty and holds no control character;
// the empty text when none is.
std::string resolve_host_name(const HostNameSources& sources);

// Resolved with the system's sources on first use and kept for the process.
const std::string& host_name_cell();

}  // namespace corvane::core
