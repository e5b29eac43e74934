/*
 * Carries one install from an input frame to the package manager. run_install first clears private
 * directories left by killed runs, then reads the frame, with check_description vetting the
 * description and receipt before any artifact bytes arrive, and then verifies the artifact with
 * the receipt, the release's signature and the key. The verified bytes are written into a fresh,
 * locked 0700 directory next to an empty source list, and apt-get (or the given command) installs
 * that file while its output is captured. The Checked value is the only state shared between the
 * frame reader's callback and run_install. On a refusal, the captured output goes to standard
 * error and a one-line reason is derived from it.
 */
#include "installer_run.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/process_launcher.hpp"
#include "updates/artifact_check.hpp"
#include "updates/install_frame.hpp"
#include "updates/receipt.hpp"
#include "updates/release_description.hpp"
#include "updates/release_rules.hpp"

namespace corvane::update_install {
namespace {

// Passed to the frame reader as its context. Options go in; release and receipt come out, and both
// are set only once the description has passed every check.
struct Checked {
  const InstallerOptions* options = nullptr;
  std::optional<updates::Release> release;
  std::optional<updates::Receipt> receipt;
};

// Everything that can be checked before the artifact's bytes are read.
std::expected<void, std::string> check_description(void* context, std::string_view description,
                                                   std::uint64_t artifact_bytes) {
  // The context is the Checked that run_install handed to read_install_frame.
  auto& checked = *static_cast<Checked*>(context);
  auto release = updates::read_release_description(description);
  if (!release) return std::unexpected("the release description is unreadable");
  auto receipt = updates::verify_acceptance_receipt(release->raw, checked.options->key_text);
  if (!receipt) return std::unexpected(receipt.error());
  if (receipt->platform != updates::kUpdatePlatform || receipt->package != updates::PackageKind::Deb ||
      receipt->version != release->version) {
    return std::unexpected("the receipt belongs to another platform, package or version");
  }
  // An empty installed version means no package is installed, so any version may be installed.
  if (!checked.options->installed_version.empty()) {
    // Strictly newer: the same version with another build is not a Debian upgrade.
    // The build must be higher too: this program comes from the installed package,
    // so its own build number is the installed one.
    const auto newer = updates::is_newer_update(receipt->version, 1, checked.options->installed_version, 0);
    const auto same_or_older =
        updates::is_newer_update(checked.options->installed_version, 1, receipt->version, 0);
    if (!newer || !*newer || !same_or_older || *same_or_older || receipt->build <= checked.options->installed_build) {
      return std::unexpected("the release is not newer than the installed package");
    }
  }
  // Comparing the length here refuses a wrong artifact before its bytes are read.
  if (artifact_bytes != receipt->bytes) return std::unexpected("the artifact length differs from its receipt");
  checked.release = std::move(release);
  checked.receipt = std::move(*receipt);
  return {};
}

// remove_abandoned accepts only names of exactly this prefix plus six characters, which is what
// mkdtemp's "XXXXXX" produces.
constexpr std::string_view kPrivatePrefix = "corvane-update-";

// The private directory, locked while this run lives: a run that was killed
// leaves its directory unlocked, and the next run removes it.
struct PrivateDirectory {
  std::filesystem::path path;
  int lock_fd = -1;
  // The directory is removed while the lock is still held, so another run's remove_abandoned
  // cannot lock it and remove it at the same time.
  ~PrivateDirectory() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
    if (lock_fd >= 0) ::close(lock_fd);
  }
};

// Locks a directory of ours without waiting; the descriptor, or -1.
int lock_directory(const std::filesystem::path& path) {
  // O_DIRECTORY and O_NOFOLLOW make the open fail on a symlink or a non-directory in place of
  // ours.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  // The directory must belong to the effective user, with mode exactly 0700 and no special bits.
  // LOCK_NB makes a lock held by a living run fail at once, so that run's directory is skipped.
  if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700 ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Removes what killed runs left behind: our own private directories that no
// living run holds locked.
void remove_abandoned(const std::filesystem::path& work_root) {
  std::error_code error;
  // With the error_code form, an unreadable work_root gives an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(work_root, error)) {
    const std::string name = entry.path().filename().string();
    // For example, "corvane-update-" has 15 characters, so only 21-character names are considered.
    if (name.size() != kPrivatePrefix.size() + 6 || !name.starts_with(kPrivatePrefix)) continue;
    const int fd = lock_directory(entry.path());
    if (fd < 0) continue;
    std::error_code ignored;
    // The lock is held during removal and released after it.
    std::filesystem::remove_all(entry.path(), ignored);
    ::close(fd);
  }
}

std::expected<std::filesystem::path, std::string> write_package(const PrivateDirectory& directory,
                                                                std::string_view bytes) {
  const auto file = directory.path / "update.deb";
  // O_EXCL and O_NOFOLLOW make an existing file or link at this path fail instead of being written
  // through.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("cannot write the package");
  std::string_view rest = bytes;
  // The loop handles short writes; a write that returns 0 or an error aborts.
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n <= 0) {
      ::close(fd);
      return std::unexpected("cannot write the package");
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // The data is flushed to disk and the close is checked before the package manager reads the
  // file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) return std::unexpected("cannot write the package");
  return file;
}

}  // namespace

std::vector<std::string> package_install_argv(const std::filesystem::path& private_dir) {
  // run_install appends the package's absolute path after the final "--".
  return {"/usr/bin/apt-get",
          "install",
          "--yes",
          "--no-install-recommends",
          "--no-remove",
          "-o",
          "Dir::Etc::SourceList=" + (private_dir / "sources.list").string(),
          "-o",
          "Dir::Etc::SourceParts=" + (private_dir / "sources.list.d").string(),
          // The system's package cache is built from its own sources: leave it alone.
          "-o",
          "Dir::Cache::pkgcache=",
          "-o",
          "Dir::Cache::srcpkgcache=",
          // Another package manager run (an unattended upgrade) may hold the lock a while.
          "-o",
          "DPkg::Lock::Timeout=60",
          "--"};
}

std::string package_manager_reason(std::string_view output) {
  std::vector<std::string_view> lines;
  // Splits the output at '\n'. A trailing newline produces no empty last line, and each line is a
  // view into the output.
  while (!output.empty()) {
    const auto end = output.find('\n');
    lines.push_back(output.substr(0, end));
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
  }
  const auto trimmed = [](std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return std::string(line);
  };
  // Relation lines win first; for example, "corvane : Depends: libx (>= 2) but it is not
  // installable" is returned whole after trimming.
  for (const auto line : lines) {
    for (const auto* relation : {" : Depends: ", " : Pre-Depends: ", " : PreDepends: ", " : Conflicts: ", " : Breaks: "}) {
      if (line.find(relation) != std::string_view::npos) return trimmed(line);
    }
  }
  // The line after a "dpkg: error" line is used, as long as it is not blank.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].starts_with("dpkg: error") && !trimmed(lines[i + 1]).empty()) return trimmed(lines[i + 1]);
  }
  for (const auto line : lines) {
    // For example, "E: Unable to locate package" yields "Unable to locate package".
    if (line.starts_with("E: ")) return trimmed(line.substr(3));
  }
  return {};
}

namespace {

// The last bytes a program wrote, whole lines only once it overflowed.
constexpr std::size_t kOutputTail = 16 * 1024;

// code is empty when the wait gives no exit code; run_install reports that as stopped.
struct Finished {
  std::optional<int> code;
  std::string output;
};

std::expected<Finished, std::string> run_capturing(std::vector<std::string> argv) {
  int pipe_fds[2];
  // Both pipe ends are close-on-exec. The launch maps the write end onto the child's 1 and 2, so
  // stdout and stderr interleave in one stream.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected("cannot start the package manager");
  platform::LaunchOptions launch;
  launch.argv = std::move(argv);
  launch.environment = std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                                "DEBIAN_FRONTEND=noninteractive", "LC_ALL=C"};
  launch.descriptors.push_back({pipe_fds[1], 1});
  launch.descriptors.push_back({pipe_fds[1], 2});
  auto child = platform::launch_process(launch);  // standard input is /dev/null
  ::close(pipe_fds[1]);
  if (!child) {
    ::close(pipe_fds[0]);
    return std::unexpected("cannot start the package manager: " + child.error().text);
  }
  Finished finished;
  char buffer[4096];
  ssize_t n = 0;
  // The pipe is drained to EOF before waiting, so a child blocked on a full pipe cannot deadlock
  // the wait.
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    finished.output.append(buffer, static_cast<std::size_t>(n));
    // Trimming to the last 16 KiB whenever the buffer exceeds 32 KiB bounds memory during the
    // read.
    if (finished.output.size() > 2 * kOutputTail) finished.output.erase(0, finished.output.size() - kOutputTail);
  }
  ::close(pipe_fds[0]);
  finished.code = platform::exit_code(child->wait());
  // Final trim: output of, say, 20000 bytes keeps the last 16384, then drops everything up to the
  // first newline so that only whole lines remain. Output of 16 KiB or less is kept whole.
  if (finished.output.size() > kOutputTail) {
    finished.output.erase(0, finished.output.size() - kOutputTail);
    const auto first_line = finished.output.find('\n');
    if (first_line != std::string::npos) finished.output.erase(0, first_line + 1);
  }
  return finished;
}

// Retries when interrupted by a signal; on any other error it gives up silently.
void write_to_stderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::expected<void, std::string> run_install(int input_fd, const InstallerOptions& options) {
  // Cleanup runs before this run makes its own directory.
  remove_abandoned(options.work_root);
  Checked checked{&options, std::nullopt, std::nullopt};
  // check_description runs inside read_install_frame. After a successful read, checked.receipt and
  // checked.release are dereferenced below.
  auto frame = updates::read_install_frame(input_fd, &check_description, &checked);
  if (!frame) return std::unexpected(frame.error());
  if (auto verified = updates::verify_update_artifact(*checked.receipt, frame->artifact, checked.release->signature,
                                                      options.key_text);
      !verified) {
    return std::unexpected(verified.error());
  }

  // For example, "/var/tmp/corvane-update-XXXXXX"; mkdtemp replaces the Xs in place, in pattern's
  // buffer.
  std::string pattern = (std::filesystem::path(options.work_root) / (std::string(kPrivatePrefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected("cannot make a private directory");
  PrivateDirectory directory{pattern};  // mkdtemp makes it 0700
  // Locking also checks the owner and mode. Once path is set, every return below removes the
  // directory through the destructor.
  directory.lock_fd = lock_directory(directory.path);
  if (directory.lock_fd < 0) return std::unexpected("cannot make a private directory");
  auto file = write_package(directory, frame->artifact);
  if (!file) return std::unexpected(file.error());
  std::error_code made;
  // The empty sources.list and sources.list.d are what package_install_argv points apt at, giving
  // it no package sources.
  std::ofstream(directory.path / "sources.list").close();
  std::filesystem::create_directory(directory.path / "sources.list.d", made);
  if (made || !std::filesystem::is_regular_file(directory.path / "sources.list")) {
    return std::unexpected("cannot write the package");
  }

  // A custom command also receives the package path as its last argument.
  auto argv = options.install_argv.empty() ? package_install_argv(directory.path) : options.install_argv;
  argv.push_back(std::filesystem::absolute(*file).string());
  auto finished = run_capturing(std::move(argv));
  if (!finished) return std::unexpected(finished.error());
  // The captured output is printed only on failure.
  if (finished->code == 0) return {};
  // What the package manager said goes to our standard error, for the host's log.
  write_to_stderr(finished->output);
  if (!finished->output.empty() && finished->output.back() != '\n') write_to_stderr("\n");
  // No exit code means the child did not exit normally.
  if (!finished->code) return std::unexpected("the package manager was stopped");
  auto reason = package_manager_reason(finished->output);
  // For example, an exit status of 100 with no recognizable line gives "it exited with 100".
  if (reason.empty()) reason = "it exited with " + std::to_string(*finished->code);
  // The prefix marks this line as a package manager refusal for the host.
  return std::unexpected(std::string(kRefusedPrefix) + reason);
}

std::string installed_package_version() {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  platform::LaunchOptions launch;
  launch.argv = {"/usr/bin/dpkg-query", "--showformat=${Version}", "--show", "corvane"};
  launch.environment = std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
  launch.descriptors.push_back({pipe_fds[1], 1});
  auto child = platform::launch_process(launch);
  ::close(pipe_fds[1]);
  std::string version;
  char buffer[256];
  ssize_t n = 0;
  // Reading stops once 256 bytes have accumulated, so at most 511 bytes are kept.
  while (version.size() < 256 && (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    version.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  // If the launch failed, the write end is already closed, so the read above ends at once.
  if (!child) return {};
  const auto code = platform::exit_code(child->wait());
  // A nonzero exit, as when the package is not installed, gives empty, which check_description
  // treats as nothing installed.
  if (!code || *code != 0) return {};
  return version;
}

}  // namespace corvane::update_install
