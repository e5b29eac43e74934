#pragma once
// One privileged install: read, verify, write into a private directory, install, clean up.
#include <expected>
#include <string>
#include <vector>

namespace corvane::update_install {

struct InstallerOptions {
  std::string key_text;                  // Base64 of the minisign public-key file
  std::string installed_version;         // the installed package's version; empty: none installed
  std::vector<std::string> install_argv;  // the package file's path is appended
  std::string work_root = "/var/tmp";    // where the private directory is made
};

// Success, or the one line to print.
std::expected<void, std::string> run_install(int input_fd, const InstallerOptions& options);

// The installed package's version from dpkg, or empty.
std::string installed_package_version();

}  // namespace corvane::update_install
