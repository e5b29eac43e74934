#pragma once
// What one launch attempt of the research core produces or fails with.
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::core {

// The failure of one launch step: `message` is shown as the core's launch error;
// `fatal` forbids a further attempt.
struct LaunchError {
  std::string message;
  bool fatal = false;

  bool operator==(const LaunchError&) const = default;
};

// The verified core executable and its arguments ("--launch-id", id).
struct CoreLaunchSpec {
  std::filesystem::path program;
  std::vector<std::string> args;

  bool operator==(const CoreLaunchSpec&) const = default;
};

}  // namespace corvane::core
