#pragma once
// The host's end of one corvane-core-guard process: the write end of its control
// pipe and its pid. Dropping it ends the control pipe, upon which the guard kills
// the core's whole tree and exits; this is what ties the core's life to the host's,
// also when the host dies by SIGKILL.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/core_environment.hpp"
#include "core/guard_protocol.hpp"
#include "platform/process_launcher.hpp"
#include "platform/unique_fd.hpp"

namespace corvane::core {

struct GuardStart {
  std::filesystem::path guard_program;
  std::filesystem::path core_program;
  std::filesystem::path working_directory;
  std::vector<std::string> core_arguments;
  std::vector<EnvironmentEntry> environment;  // the core's, given to the guard as its own
};

// The guard as installed beside the running host executable.
std::filesystem::path installed_guard_program();

class ProcessGuard {
 public:
  struct Started {
    std::shared_ptr<ProcessGuard> guard;
    UniqueFd reports;  // read end of the report pipe (close-on-exec, non-blocking)
  };

  // Starts the guard with the process launcher. It receives only the control
  // pipe, the report pipe and the two write ends given here; every end the host
  // keeps is close-on-exec, so no other child of the host can hold the control
  // pipe open.
  // The error is the system's text for the failure.
  static std::expected<Started, std::string> start(const GuardStart& start, int core_stdout_write,
                                                   int core_stderr_write);

  ProcessGuard(const ProcessGuard&) = delete;
  ProcessGuard& operator=(const ProcessGuard&) = delete;
  ~ProcessGuard();

  pid_t pid() const { return child_.pid(); }

  // False when the command could not be written (the guard is gone or the pipe is closed).
  bool send(guard::Command command);

  // Ends the control pipe and reaps the guard, waiting at most `wait` for it to
  // exit. True when it was reaped.
  bool close_and_reap(std::chrono::milliseconds wait);

 private:
  ProcessGuard(platform::ChildProcess child, UniqueFd control)
      : child_(std::move(child)), control_(std::move(control)) {}

  platform::ChildProcess child_;
  UniqueFd control_;
};

}  // namespace corvane::core
