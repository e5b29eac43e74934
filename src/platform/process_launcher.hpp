#pragma once
// The one way the host starts another program. The child gets exactly the
// descriptors named here (everything else the host holds is closed in it),
// default signal dispositions and an empty signal mask, and optionally its own
// session, a signal when the host dies, and /dev/null as standard streams.
// The result owns the child through a pidfd.
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

// A descriptor of the host that the child receives under the number `child_fd`.
// The host's descriptor is only borrowed: the launcher never closes it.
struct PassedDescriptor {
  int host_fd = -1;
  int child_fd = -1;
};

struct LaunchOptions {
  // argv[0] is the program: a path when it holds a "/", else searched in the
  // host's PATH as execvp does.
  std::vector<std::string> argv;
  // "NAME=value" entries, exactly the child's environment; none: the host's own.
  std::optional<std::vector<std::string>> environment;
  // The child's working directory; none: the host's.
  std::optional<std::filesystem::path> working_directory;
  // Every descriptor the child keeps besides the standard streams.
  std::vector<PassedDescriptor> descriptors;
  // The child leads a new session, without a controlling terminal.
  bool new_session = false;
  // Sent to the child when the host thread that launched it ends (and so when
  // the host dies); launch from a thread that lives as long as the child should.
  std::optional<int> parent_death_signal;
  // Standard streams not named in `descriptors` read and write /dev/null;
  // false: they are the host's own.
  bool null_stdio = true;
};

enum class LaunchFailure {
  InvalidOptions,  // empty argv, a negative or repeated child descriptor
  System,          // the host could not prepare or fork (pipes, fork)
  ChildSetup,      // the child's session, death signal, directory or descriptors
  Exec,            // the program could not be run (not found, not executable)
};

struct LaunchError {
  LaunchFailure kind = LaunchFailure::System;
  int system_error = 0;  // errno of the failed step; 0 for InvalidOptions
  std::string text;      // the system's text for system_error, or what was wrong
};

// A started child, owned through a pidfd (closed when the handle ends). The
// handle reaps the child in wait(), wait_for(), try_wait() or, when it has
// already ended, on destruction; a child still running when the handle ends is
// left alone.
class ChildProcess {
 public:
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // Readable once the child has ended; -1 on kernels without pidfd_open.
  int pidfd() const { return pidfd_; }

  // The wait status once the child has ended and been reaped; none while it runs.
  std::optional<int> try_wait();
  // Waits at most `limit` for the child to end.
  std::optional<int> wait_for(std::chrono::milliseconds limit);
  // Waits until the child ends.
  int wait();
  // Sends a signal unless the child was already reaped. False when it could not be sent.
  bool signal(int number);

 private:
  friend std::expected<ChildProcess, LaunchError> launch_process(const LaunchOptions& options);
  ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  void close_pidfd();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> status_;
};

// Starts the program. Returns once the child has exec'ed it, or with the step
// that failed: a program that cannot be run is an Exec error, never a child
// that exits 127.
std::expected<ChildProcess, LaunchError> launch_process(const LaunchOptions& options);

// The exit code of a wait status, or none when the child ended by a signal.
std::optional<int> exit_code(int wait_status);

}  // namespace corvane::platform
