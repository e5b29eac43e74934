// corvane-update-install: run as root through pkexec by the host's updater. Reads
// one install frame on standard input, verifies it with the built-in key and
// installs the package. Exits 0, or 1 with one last line on standard error (after
// the package manager's own output when it refused the package).
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "installer_run.hpp"
#include "updates/updater_settings.hpp"

int main(int argc, char** argv) {
  using corvane::update_install::InstallerOptions;
  InstallerOptions options;
  options.key_text = std::string(corvane::updates::built_in_update_key());
  bool version_given = false;
#ifdef CORVANE_UPDATE_INSTALL_TESTABLE
  // Tests run this twin as an ordinary program with their own key; without
  // --install-command it installs through the same package manager command.
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "corvane-update-install: option %s needs a value\n", argv[i]);
      return 2;
    }
    const std::string value = argv[++i];
    if (option == "--key") {
      options.key_text = value;
    } else if (option == "--installed-version") {
      options.installed_version = value;
      version_given = true;
    } else if (option == "--installed-build") {
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.installed_build);
      if (error != std::errc() || end != value.data() + value.size()) {
        std::fprintf(stderr, "corvane-update-install: --installed-build needs a number\n");
        return 2;
      }
    } else if (option == "--install-command") {
      options.install_argv = {value};
    } else if (option == "--work-root") {
      options.work_root = value;
    } else {
      std::fprintf(stderr, "corvane-update-install: unknown option %s\n", argv[i - 1]);
      return 2;
    }
  }
#else
  (void)argv;
  if (argc > 1) {
    std::fprintf(stderr, "corvane-update-install: takes no arguments\n");
    return 2;
  }
#endif
  if (!version_given) options.installed_version = corvane::update_install::installed_package_version();
  const auto installed = corvane::update_install::run_install(STDIN_FILENO, options);
  if (!installed) {
    std::fprintf(stderr, "corvane-update-install: %s\n", installed.error().c_str());
    return 1;
  }
  return 0;
}
