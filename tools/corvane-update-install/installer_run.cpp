#include "installer_run.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/process_launcher.hpp"
#include "updates/artifact_check.hpp"
#include "updates/install_frame.hpp"
#include "updates/receipt.hpp"
#include "updates/release_description.hpp"
#include "updates/release_rules.hpp"

namespace corvane::update_install {
namespace {

struct Checked {
  const InstallerOptions* options = nullptr;
  std::optional<updates::Release> release;
  std::optional<updates::Receipt> receipt;
};

// Everything that can be checked before the artifact's bytes are read.
std::expected<void, std::string> check_description(void* context, std::string_view description,
                                                   std::uint64_t artifact_bytes) {
  auto& checked = *static_cast<Checked*>(context);
  auto release = updates::read_release_description(description);
  if (!release) return std::unexpected("the release description is unreadable");
  auto receipt = updates::verify_acceptance_receipt(release->raw, checked.options->key_text);
  if (!receipt) return std::unexpected(receipt.error());
  if (receipt->platform != updates::kUpdatePlatform || receipt->package != updates::PackageKind::Deb ||
      receipt->version != release->version) {
    return std::unexpected("the receipt belongs to another platform, package or version");
  }
  if (!checked.options->installed_version.empty()) {
    // Strictly newer: the same version with another build is not a Debian upgrade.
    const auto newer = updates::is_newer_update(receipt->version, 1, checked.options->installed_version, 0);
    const auto same_or_older =
        updates::is_newer_update(checked.options->installed_version, 1, receipt->version, 0);
    if (!newer || !*newer || !same_or_older || *same_or_older) {
      return std::unexpected("the release is not newer than the installed package");
    }
  }
  if (artifact_bytes != receipt->bytes) return std::unexpected("the artifact length differs from its receipt");
  checked.release = std::move(release);
  checked.receipt = std::move(*receipt);
  return {};
}

struct PrivateDirectory {
  std::filesystem::path path;
  ~PrivateDirectory() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

std::expected<std::filesystem::path, std::string> write_package(const PrivateDirectory& directory,
                                                                std::string_view bytes) {
  const auto file = directory.path / "update.deb";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("cannot write the package");
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n <= 0) {
      ::close(fd);
      return std::unexpected("cannot write the package");
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return std::unexpected("cannot write the package");
  return file;
}

}  // namespace

std::expected<void, std::string> run_install(int input_fd, const InstallerOptions& options) {
  Checked checked{&options, std::nullopt, std::nullopt};
  auto frame = updates::read_install_frame(input_fd, &check_description, &checked);
  if (!frame) return std::unexpected(frame.error());
  if (auto verified = updates::verify_update_artifact(*checked.receipt, frame->artifact, checked.release->signature,
                                                      options.key_text);
      !verified) {
    return std::unexpected(verified.error());
  }

  std::string pattern = (std::filesystem::path(options.work_root) / "corvane-update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected("cannot make a private directory");
  PrivateDirectory directory{pattern};  // mkdtemp makes it 0700
  auto file = write_package(directory, frame->artifact);
  if (!file) return std::unexpected(file.error());

  platform::LaunchOptions launch;
  launch.argv = options.install_argv;
  launch.argv.push_back(file->string());
  launch.environment = std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                                "DEBIAN_FRONTEND=noninteractive", "LC_ALL=C"};
  launch.null_stdio = false;  // apt's own messages go to our standard streams
  auto child = platform::launch_process(launch);
  if (!child) return std::unexpected("cannot start the package installer: " + child.error().text);
  const auto code = platform::exit_code(child->wait());
  if (!code || *code != 0) return std::unexpected("the package installer failed");
  return {};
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
  while (version.size() < 256 && (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    version.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  if (!child) return {};
  const auto code = platform::exit_code(child->wait());
  if (!code || *code != 0) return {};
  return version;
}

}  // namespace corvane::update_install
