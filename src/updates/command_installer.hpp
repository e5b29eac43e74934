#pragma once
// The installer that starts the privileged install program (through pkexec in the
// product) and writes the release description and the verified bytes to its
// standard input. No file is written on the user's side. What the program says on
// standard error (the package manager's output when it refused) goes to the log.
#include <string>
#include <vector>

#include "updates/update_installer.hpp"

namespace corvane::updates {

class CommandInstaller final : public UpdateInstaller {
 public:
  // argv of the program to start; the frame goes to its standard input.
  explicit CommandInstaller(std::vector<std::string> argv) : argv_(std::move(argv)) {}
  std::expected<void, InstallError> install(const Release& release, std::string_view bytes) override;

 private:
  std::vector<std::string> argv_;
};

// The installer's last lines on standard error, at most this much of them.
inline constexpr std::size_t kInstallerOutputTail = 8 * 1024;
inline constexpr std::size_t kInstallerLogLines = 20;

// pkexec and the install program beside the host's own executable.
std::shared_ptr<UpdateInstaller> pkexec_installer();

}  // namespace corvane::updates
