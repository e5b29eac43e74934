#pragma once
// One privileged install: read, verify, write into a private directory, install, clean up.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "updates/install_frame.hpp"
#include "updates/installed_build.hpp"

namespace corvane::update_install {

struct InstallerOptions {
  std::string key_text;                   // Base64 of the minisign public-key file
  std::string installed_version;          // the installed package's version; empty: none installed
  std::uint64_t installed_build = updates::installed_build_number();  // this program's, the installed package's
  std::vector<std::string> install_argv;  // the package file's path is appended; empty: `package_install_argv`
  std::string work_root = "/var/tmp";     // where the private directory is made
};

// The start of the one line that says the package manager refused the package;
// the host shows what follows it.
inline constexpr std::string_view kRefusedPrefix = updates::kRefusedReasonPrefix;

// Success, or the one line to print.
std::expected<void, std::string> run_install(int input_fd, const InstallerOptions& options);

// The package manager's command for the package file in `private_dir`, whose
// absolute path is appended. apt-get rather than `dpkg -i`: apt settles the
// dependencies before anything is unpacked, so a refusal leaves the installed
// version as it was, where dpkg would unpack first and leave a half-configured
// package. apt is given no package sources (an empty list in the private
// directory), so the only archive it can take is the verified local file: a
// dependency that is not installed yet makes it refuse rather than download
// bytes nobody verified. `--no-download` is not used: apt 2.6 refuses a local
// file with it ("Pathname to install is not absolute").
std::vector<std::string> package_install_argv(const std::filesystem::path& private_dir);

// The package manager's reason in one line, from its output: the first unmet
// dependency or conflict, else what follows a "dpkg: error" line, else the first
// "E:" line; empty when there is none.
std::string package_manager_reason(std::string_view output);

// The installed package's version from dpkg, or empty.
std::string installed_package_version();

}  // namespace corvane::update_install
