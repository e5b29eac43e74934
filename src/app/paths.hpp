#pragma once
// Where the program keeps its data and finds the research runtime.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/acceptance_config.hpp"

namespace corvane {

// The data directory: always absolute, decided once per process so that the host and
// the research core it launches never disagree. Need not exist yet.
std::filesystem::path data_dir();

// "runtime" beside the running executable; absent when /proc/self/exe cannot be read.
// Existence is not checked.
std::optional<std::filesystem::path> runtime_dir();

// The research core's root: the runtime directory when known, else a development checkout.
std::filesystem::path find_dev_checkout();

// The accepted acceptance phase; nullopt when the mode is off or was refused.
std::optional<acceptance::AcceptancePhase> acceptance_phase();

// What the path rules read from the process, passed explicitly so they can be tested.
struct PathInputs {
  std::function<std::optional<std::string>(const char* name)> environment;  // raw value, nullopt when unset
  std::optional<std::filesystem::path> executable;                          // nullopt when unknown
  std::optional<std::filesystem::path> working_directory;                   // nullopt when unreadable
  std::optional<std::filesystem::path> passwd_home;                         // the user's passwd entry
};

// The inputs of the running process.
PathInputs process_path_inputs();

// The XDG data base: $XDG_DATA_HOME, $HOME/.local/share, the passwd home's
// .local/share, else the working directory (or "/" when even that is unknown).
std::filesystem::path data_base_dir(const PathInputs& inputs);
std::optional<std::filesystem::path> runtime_dir(const PathInputs& inputs);
std::filesystem::path find_dev_checkout(const std::optional<std::filesystem::path>& runtime, const PathInputs& inputs);
std::filesystem::path data_dir(const std::optional<acceptance::AcceptanceConfig>& acceptance, const PathInputs& inputs);

}  // namespace corvane
