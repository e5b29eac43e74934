#pragma once
// One launch attempt of the research core: the data directory, the runtime seal,
// the core started inside its process guard, its identity, and the handshake; and
// terminate_core_tree, which ends the whole tree and proves that nothing is left.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/async_runtime.hpp"
#include "core/core_output.hpp"
#include "core/core_process.hpp"
#include "core/core_record.hpp"
#include "core/core_timing.hpp"
#include "core/launch_types.hpp"

namespace corvane::core {

// What build_core_command started: the guard (also kept in the record's job
// slot by the launch), its report channel and the host's ends of the core's
// output pipes.
struct StartedCommand {
  std::shared_ptr<ProcessGuard> guard;
  UniqueFd reports;
  UniqueFd stdout_read;
  UniqueFd stderr_read;
};

// Starts the guard, which starts the program with the arguments in the core root,
// with standard input from /dev/null, piped output and the core's environment.
// Errors: "Could not launch core: {}" (a pipe, non-fatal) or the fatal guard text.
std::expected<StartedCommand, LaunchError> build_core_command(const std::filesystem::path& guard_program,
                                                              const std::filesystem::path& program,
                                                              const std::vector<std::string>& arguments,
                                                              const std::filesystem::path& core_root,
                                                              const std::filesystem::path& data_dir);

// A core that completed its handshake.
struct LaunchedCore {
  CoreProcess process;
  CoreConnection connection;
  StderrCollector stderr_reader;
};

struct LaunchAttempt {
  std::expected<LaunchedCore, LaunchError> outcome;
  // The standard-error tail this attempt published, if it got that far.
  std::optional<std::string> published_tail;
};

struct LaunchPlace {
  std::filesystem::path core_root;
  std::filesystem::path data_dir;
};

class CoreLauncher {
 public:
  // `guard_program` is the installed corvane-core-guard; tests pass a test build.
  CoreLauncher(std::filesystem::path guard_program, AsyncRuntime& runtime)
      : guard_program_(std::move(guard_program)), runtime_(runtime) {}

  boost::asio::awaitable<LaunchAttempt> launch(CoreRecord& record, const LaunchPlace& place,
                                               const std::string& launch_id, const CoreTiming& timing);

 private:
  std::filesystem::path guard_program_;
  AsyncRuntime& runtime_;
};

// Kills the core's process group and every descendant through the guard, waits
// up to 2 s for the core's exit, then checks up to 50 times, 100 ms apart, that
// the tree is empty. Answers nothing when that is proved (and reaps the guard),
// else the failure text.
boost::asio::awaitable<std::optional<std::string>> terminate_core_tree(CoreRecord& record, CoreProcess& process);

}  // namespace corvane::core
