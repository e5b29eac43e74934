/*
 * Reads the host's environment into name/value pairs and builds the core's much shorter list from
 * it: PATH and non-empty temp-directory variables, the profile directory, and fixed settings.
 * Lookups prefer an exact name and fall back to one that differs only in ASCII case.
 */
#include "core/core_environment.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "text/utf8.hpp"

extern char** environ;

namespace corvane::core {
namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Only A to Z are folded, so other bytes must match exactly, and names of different lengths
  // never match.
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The exact name first, else the first name that differs only in ASCII case.
const std::string* find_variable(const std::vector<EnvironmentEntry>& host, std::string_view name) {
  // The exact pass covers the whole list before the case-blind pass. With both "Path" and "PATH"
  // present, a search for "PATH" returns "PATH" even when "Path" comes first.
  for (const auto& [key, value] : host) {
    if (key == name) return &value;
  }
  for (const auto& [key, value] : host) {
    if (equal_ignoring_ascii_case(key, name)) return &value;
  }
  return nullptr;
}

std::string path_text(const std::filesystem::path& path) { return text::utf8_lossy(path.native()); }

}  // namespace

std::vector<EnvironmentEntry> read_host_environment() {
  std::vector<EnvironmentEntry> host;
  // environ may be null. The split is at the first '=', so "A=b=c" gives name "A" and value "b=c".
  // Entries with no '=' are skipped.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const auto name = text.substr(0, equals);
    const auto value = text.substr(equals + 1);
    if (!text::is_valid_utf8(name) || !text::is_valid_utf8(value)) continue;
    host.emplace_back(std::string(name), std::string(value));
  }
  return host;
}

std::vector<EnvironmentEntry> build_core_environment(const CoreEnvironmentInputs& inputs) {
  std::vector<EnvironmentEntry> core;
  if (const auto* path = find_variable(inputs.host, "PATH")) core.emplace_back("PATH", *path);
  if (inputs.home) {
    core.emplace_back("HOME", *inputs.home);
    core.emplace_back("USERPROFILE", *inputs.home);
  }
  for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
    // An empty value counts as absent, so TMP set to "" is not passed on.
    if (const auto* value = find_variable(inputs.host, name); value && !value->empty()) core.emplace_back(name, *value);
  }
  core.emplace_back("CORVANE_DATA_DIR", path_text(inputs.data_dir));
  core.emplace_back("PYTHONDONTWRITEBYTECODE", "1");
  core.emplace_back("PYTHONNOUSERSITE", "1");
  core.emplace_back("CORVANE_EPHEMERAL_PORT", "1");
  core.emplace_back("CORVANE_VAULT_MANAGED", "1");
  const auto site_packages = inputs.core_root / "site-packages";
  struct stat entry {};
  // lstat does not follow symbolic links, so a site-packages that is a symlink, even a dangling
  // one, counts as present. PYTHONPATH then lists the core root first, joined by ':'.
  if (::lstat(site_packages.c_str(), &entry) == 0) {
    core.emplace_back("PYTHONPATH", path_text(inputs.core_root) + ":" + path_text(site_packages));
  }
  return core;
}

}  // namespace corvane::core
