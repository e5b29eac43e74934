#pragma once
// The installer that starts the privileged install program (through pkexec in the
// product) and writes the release description and the verified bytes to its
// standard input. No file is written on the user's side.
#include <string>
#include <vector>

#include "updates/update_installer.hpp"

namespace corvane::updates {

class CommandInstaller final : public UpdateInstaller {
 public:
  // argv of the program to start; the frame goes to its standard input.
  explicit CommandInstaller(std::vector<std::string> argv) : argv_(std::move(argv)) {}
  std::expected<void, std::string> install(const Release& release, std::string_view bytes) override;

 private:
  std::vector<std::string> argv_;
};

// pkexec and the install program beside the host's own executable.
std::shared_ptr<UpdateInstaller> pkexec_installer();

}  // namespace corvane::updates
