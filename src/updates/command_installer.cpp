/*
 * Runs the install program as a child process and streams it the install frame. The child's
 * standard input is one end of a socket pair, and its standard error is the write end of a pipe. A
 * reader thread gathers the last part of that output while the main thread writes the frame head
 * and the artifact. Once the child exits, a zero status is success. Otherwise the output's last
 * line decides between a refusal carrying the package manager's reason and a plain failure.
 */
#include "updates/command_installer.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "diag/redact.hpp"
#include "log/log.hpp"
#include "platform/process_launcher.hpp"
#include "updates/install_frame.hpp"

namespace corvane::updates {
namespace {

// Closes its descriptor at the end of its scope. Code that closes the descriptor early sets fd to
// -1 so that it is not closed twice.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads the descriptor to its end, keeping the last `kInstallerOutputTail` bytes.
std::string read_tail(int fd) {
  std::string tail;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    tail.append(buffer, static_cast<std::size_t>(n));
    // Keeps up to twice the tail while reading and cuts back only past that, so the erase does not
    // run on every read. With the 8 KiB tail, the buffer is trimmed back to 8 KiB each time it
    // grows past 16 KiB.
    if (tail.size() > 2 * kInstallerOutputTail) tail.erase(0, tail.size() - kInstallerOutputTail);
  }
  // The final cut leaves at most the tail's length.
  if (tail.size() > kInstallerOutputTail) tail.erase(0, tail.size() - kInstallerOutputTail);
  return tail;
}

// Empty lines are dropped, so a trailing newline does not leave an empty last line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const auto line = text.substr(0, end);
    if (!line.empty()) lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// The package manager's reason from the installer's last line, or empty.
std::string refusal_reason(const std::vector<std::string_view>& lines) {
  if (lines.empty()) return {};
  std::string_view last = lines.back();
  if (!last.starts_with(kInstallerLinePrefix)) return {};
  last.remove_prefix(kInstallerLinePrefix.size());
  if (!last.starts_with(kRefusedReasonPrefix)) return {};
  last.remove_prefix(kRefusedReasonPrefix.size());
  // The reason is cut to 300 bytes before secret tokens are redacted. Trailing spaces and carriage
  // returns are removed afterwards.
  constexpr std::size_t kLongest = 300;
  std::string reason = diag::redact_secret_tokens(last.substr(0, kLongest));
  while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\r')) reason.pop_back();
  return reason;
}

}  // namespace

std::expected<void, InstallError> CommandInstaller::install(const Release& release, std::string_view bytes) {
  int pair[2];
  // CLOEXEC on every end keeps these descriptors from passing to the child on their own; the
  // child's ends reach it only through the descriptor mappings in the launch options.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return std::unexpected(InstallError{InstallError::Kind::Failed, "cannot make the installer's input"});
  }
  Descriptor ours{pair[0]};
  Descriptor theirs{pair[1]};
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    return std::unexpected(InstallError{InstallError::Kind::Failed, "cannot make the installer's output"});
  }
  Descriptor err_read{err_pipe[0]};
  Descriptor err_write{err_pipe[1]};
  platform::LaunchOptions options;
  options.argv = argv_;
  options.descriptors.push_back({theirs.fd, 0});
  options.descriptors.push_back({err_write.fd, 2});
  options.null_stdio = true;
  auto child = platform::launch_process(options);
  if (!child) return std::unexpected(InstallError{InstallError::Kind::Failed, "cannot start the installer: " + child.error().text});
  ::close(theirs.fd);
  theirs.fd = -1;
  ::close(err_write.fd);
  err_write.fd = -1;
  // Read while the frame is written, so that a talkative installer never blocks on a full pipe.
  std::string output;
  // err_read stays open until install returns, which is after the join, so the thread never reads
  // a closed descriptor.
  std::jthread reader([&output, fd = err_read.fd] { output = read_tail(fd); });

  const std::string description = release.raw.dump();
  // The reader may refuse early and go away: its exit status says why.
  if (write_all_to(ours.fd, install_frame_head(description, bytes.size()))) (void)write_all_to(ours.fd, bytes);
  ::shutdown(ours.fd, SHUT_WR);
  const int status = child->wait();
  // Joined before the output is used, so the string is complete.
  reader.join();
  const auto code = platform::exit_code(status);
  // exit_code gives no value when the child did not exit normally; that case and any non-zero code
  // both fall through to the output.
  if (code && *code == 0) return {};

  auto lines = lines_of(output);
  // Only the last 20 lines are kept for the log.
  if (lines.size() > kInstallerLogLines) lines.erase(lines.begin(), lines.end() - kInstallerLogLines);
  for (const auto line : lines) log::warn("update", "installer: " + std::string(line));
  // A recognised refusal line becomes a Refused error; anything else becomes a Failed error that
  // names the exit code or says the child was killed.
  if (auto reason = refusal_reason(lines); !reason.empty()) {
    return std::unexpected(InstallError{InstallError::Kind::Refused, std::move(reason)});
  }
  return std::unexpected(InstallError{InstallError::Kind::Failed, code ? "the installer exited with " + std::to_string(*code)
                                                                        : "the installer was killed"});
}

std::shared_ptr<UpdateInstaller> pkexec_installer() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  // The install program is looked for beside the running executable, or in /usr/lib/corvane when
  // /proc/self/exe cannot be read.
  const auto program = (error ? std::filesystem::path("/usr/lib/corvane") : self.parent_path()) / "corvane-update-install";
  return std::make_shared<CommandInstaller>(std::vector<std::string>{"/usr/bin/pkexec", program.string()});
}

}  // namespace corvane::updates
