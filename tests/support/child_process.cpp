/*
 * Starts a program as a child process that sees only the given environment, with its standard
 * output and error sent to two files in the capture directory. The constructor opens both files,
 * passes their descriptors to spawn_child and closes its own copies. wait polls for the child's
 * end within a time limit and turns the status into an exit code or signal; a child that overruns
 * is killed. The destructor kills and reaps any child that wait has not reaped, and the captured
 * output is read back from the files.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/spawn_child.hpp"

namespace corvane::test {

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& environment,
                           const std::filesystem::path& capture_dir)
    : stdout_path_(capture_dir / "child.stdout"), stderr_path_(capture_dir / "child.stderr") {
  // Flattens the map into NAME=value strings; the map keeps them sorted by name.
  std::vector<std::string> env_entries;
  for (const auto& [name, value] : environment) env_entries.push_back(name + "=" + value);
  // O_TRUNC empties capture files left by an earlier run in the same directory. O_CLOEXEC keeps
  // the descriptors from passing through an exec on their own; spawn_child receives them
  // explicitly.
  const int out = ::open(stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // If only one open succeeded, that descriptor is closed before throwing, so neither leaks.
  if (out < 0 || err < 0) {
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
    throw std::runtime_error("cannot open the capture files");
  }
  try {
    pid_ = spawn_child({program.string(), args, std::move(env_entries), out, err, {}});
  } catch (...) {
    ::close(out);
    ::close(err);
    // A failed spawn closes both descriptors before the exception goes on.
    throw;
  }
  ::close(out);
  ::close(err);
}

ChildProcess::~ChildProcess() {
  // Only a started child that has not been reaped is killed, so a pid already reaped by wait,
  // which the system may reuse, is never signalled.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void ChildProcess::send_signal(int signal_number) const { ::kill(pid_, signal_number); }

std::optional<ChildExit> ChildProcess::wait(std::chrono::seconds limit) {
  int status = 0;
  // Polls waitpid with WNOHANG every 10 ms; it returns the pid only once the child has ended, and
  // 0 while it runs.
  const bool ended = eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
  if (!ended) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // The killed child is reaped here too, so the destructor does not signal it again.
    reaped_ = true;
    return std::nullopt;
  }
  reaped_ = true;
  ChildExit result;
  // A normal exit fills exit_code; death by signal fills signal instead.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string ChildProcess::stdout_text() const { return read_file(stdout_path_); }
std::string ChildProcess::stderr_text() const { return read_file(stderr_path_); }

// A path that cannot be opened yields an empty string rather than an exception.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace corvane::test
