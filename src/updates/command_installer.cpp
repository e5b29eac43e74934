#include "updates/command_installer.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "platform/process_launcher.hpp"
#include "updates/install_frame.hpp"

namespace corvane::updates {
namespace {

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::expected<void, std::string> CommandInstaller::install(const Release& release, std::string_view bytes) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return std::unexpected("cannot make the installer's input");
  }
  Descriptor ours{pair[0]};
  Descriptor theirs{pair[1]};
  platform::LaunchOptions options;
  options.argv = argv_;
  options.descriptors.push_back({theirs.fd, 0});
  options.null_stdio = true;
  auto child = platform::launch_process(options);
  if (!child) return std::unexpected("cannot start the installer: " + child.error().text);
  ::close(theirs.fd);
  theirs.fd = -1;

  const std::string description = release.raw.dump();
  // The reader may refuse early and go away: its exit status says why.
  if (write_all_to(ours.fd, install_frame_head(description, bytes.size()))) (void)write_all_to(ours.fd, bytes);
  ::shutdown(ours.fd, SHUT_WR);
  const int status = child->wait();
  const auto code = platform::exit_code(status);
  if (code && *code == 0) return {};
  return std::unexpected(code ? "the installer exited with " + std::to_string(*code) : "the installer was killed");
}

std::shared_ptr<UpdateInstaller> pkexec_installer() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto program = (error ? std::filesystem::path("/usr/lib/corvane") : self.parent_path()) / "corvane-update-install";
  return std::make_shared<CommandInstaller>(std::vector<std::string>{"/usr/bin/pkexec", program.string()});
}

}  // namespace corvane::updates
