/*
 * Answers the command-line options that end the program at once. Help and version print to
 * standard output, and an unknown option prints to standard error. Arguments are scanned in order
 * after the program path, and the first one that settles an exit code wins.
 */
#include "shell_logic/command_line.hpp"

#include <unistd.h>

#include <string_view>

#include "shell_logic/startup.hpp"
#include "corvane/version.hpp"

namespace corvane {
namespace {

// Loops because write may take only part of the buffer; an error or a zero-byte write ends output
// silently.
void write_text(int fd, const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto written = ::write(fd, rest.data(), rest.size());
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Lowers ASCII letters only, so the result does not depend on the locale.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The purge switch anywhere but first, in another letter case or with more after
// it is not the switch, and it starts the program as it always has.
bool is_purge_switch_spelling(std::string_view arg) {
  // Only the prefix is compared, with the argument case-folded, so any argument that starts with
  // the switch in any letter case passes. kPurgeSwitch must be lowercase for any match.
  if (arg.size() < kPurgeSwitch.size()) return false;
  for (std::size_t i = 0; i < kPurgeSwitch.size(); ++i) {
    if (ascii_lower(arg[i]) != kPurgeSwitch[i]) return false;
  }
  return true;
}

}  // namespace

std::string usage_text() {
  return "Usage: corvane [OPTION] [corvane://LINK]\n"
         "Corvane, local-first portfolio research. Without options it opens its window\n"
         "(or brings the running one to the front).\n"
         "\n"
         "  --purge-user-data  delete every credential Corvane keeps in the system keyring, then exit\n"
         "  --help, -h         show this help and exit\n"
         "  --version          show the version and build number and exit\n";
}

std::optional<int> answer_command_line(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      write_text(STDOUT_FILENO, usage_text());
      return 0;
    }
    if (arg == "--version") {
      write_text(STDOUT_FILENO, std::string("Corvane ") + kVersion + " (build " + kBuildId + ")\n");
      return 0;
    }
    // Words, links, acceptance phases and purge spellings let the loop go on. In "corvane link
    // --bogus --help", the unknown "--bogus" is reached first and answers 2.
    if (!arg.starts_with('-') || arg.starts_with("--acceptance=") || is_purge_switch_spelling(arg)) continue;
    write_text(STDERR_FILENO, "corvane: unknown option '" + std::string(arg) + "' (see corvane --help)\n");
    return 2;
  }
  return std::nullopt;
}

}  // namespace corvane
