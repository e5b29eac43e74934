/*
 * Works out the data directory and the research runtime's root from a PathInputs snapshot:
 * environment, executable path, working directory and passwd home. data_dir uses the acceptance
 * directory when one is configured. Otherwise it puts one of two names under an XDG-style base:
 * the installed name when the runtime beside the executable holds a corvane or corvaned entry, or
 * else a per-checkout name derived from find_dev_checkout. The no-argument forms read the live
 * process, and data_dir() computes its result once and caches it, stopping fatally when the
 * acceptance configuration was refused.
 */
#include "app/paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "app/fatal_stop.hpp"
#include "text/utf8.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInstalledName = "Corvane";
constexpr std::string_view kDevPrefix = "Corvane-Dev-";
constexpr std::string_view kFallbackCheckoutName = "checkout";
constexpr std::string_view kApiFolder = "corvane-api";
// Eight directories are searched, starting with the executable's own, before falling back to the
// working directory.
constexpr int kAncestorsSearched = 8;

// The last named component, ignoring trailing "/" and "." components; none for a
// root, an empty path or a path ending in "..".
std::optional<std::string> last_component(const fs::path& path) {
  // For example, "/a/b/" and "/a/./" yield "b" and "a", while "/a/.." yields none because ".." is
  // the last named part.
  std::optional<std::string> last;
  for (const auto& part : path) {
    const std::string& text = part.native();
    if (text.empty() || text == "." || text == "/") continue;
    last = text;
  }
  if (last == "..") return std::nullopt;
  return last;
}

// The directory holding the last named component (the path itself when it has none).
fs::path parent_directory(const fs::path& path) {
  fs::path trimmed;
  std::vector<fs::path> parts(path.begin(), path.end());
  while (!parts.empty() && (parts.back().empty() || parts.back() == ".")) parts.pop_back();
  if (parts.empty() || parts.back() == "/") return path;
  parts.pop_back();
  for (const auto& part : parts) trimmed /= part;
  return trimmed;
}

bool entry_exists(const fs::path& path) {
  struct stat info {};
  // Uses lstat, so a dangling symbolic link still counts as present.
  return ::lstat(path.c_str(), &info) == 0;
}

bool file_exists(const fs::path& path) {
  std::error_code ignored;
  // Any error, such as a denied permission, counts as absent.
  return fs::exists(path, ignored);
}

bool has_package(const fs::path& directory) { return file_exists(directory / "corvane" / "__init__.py"); }

std::optional<fs::path> absolute_variable(const PathInputs& inputs, const char* name) {
  auto value = inputs.environment(name);
  // Only non-empty absolute values count; a relative XDG_DATA_HOME or HOME is treated as unset.
  if (!value || value->empty() || !value->starts_with('/')) return std::nullopt;
  return fs::path(*value);
}

std::optional<fs::path> read_executable() {
  std::string buffer(256, '\0');
  for (;;) {
    // readlink neither terminates the string nor reports truncation, so a result that fills the
    // buffer may be cut short; the buffer then doubles (256 to 512) and the call repeats.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return fs::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<fs::path> read_working_directory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      // getcwd writes a terminated string into the larger buffer, so the buffer is trimmed to that
      // string's length.
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return fs::path(buffer);
    }
    // ERANGE means the buffer was too small; any other error gives up.
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<fs::path> read_passwd_home() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no suggestion, in which case 4096 bytes are used.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
  for (;;) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // A null found with no error means the uid has no passwd entry.
    if (error != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
    return fs::path(found->pw_dir);
  }
}

}  // namespace

PathInputs process_path_inputs() {
  return PathInputs{
      .environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      .executable = read_executable(),
      .working_directory = read_working_directory(),
      .passwd_home = read_passwd_home(),
  };
}

fs::path data_base_dir(const PathInputs& inputs) {
  // With XDG_DATA_HOME unset and HOME=/home/u, the result is /home/u/.local/share.
  if (auto xdg = absolute_variable(inputs, "XDG_DATA_HOME")) return *xdg;
  if (auto home = absolute_variable(inputs, "HOME")) return *home / ".local" / "share";
  if (inputs.passwd_home && inputs.passwd_home->is_absolute()) return *inputs.passwd_home / ".local" / "share";
  if (inputs.working_directory && inputs.working_directory->is_absolute()) return *inputs.working_directory;
  return fs::path("/");
}

std::optional<fs::path> runtime_dir(const PathInputs& inputs) {
  if (!inputs.executable) return std::nullopt;
  // The runtime directory is only derived here, never checked; /p/bin/host gives /p/bin/runtime.
  return inputs.executable->parent_path() / "runtime";
}

fs::path find_dev_checkout(const std::optional<fs::path>& runtime, const PathInputs& inputs) {
  // A runtime path passed in is returned as is; the searches below run only when the caller passes
  // none.
  if (runtime) return *runtime;

  // CORVANE_REPO counts only when it is non-empty and valid UTF-8. Its corvane-api subfolder is
  // preferred when that folder holds the package; otherwise the repository itself is returned
  // without a check.
  if (auto repo = inputs.environment("CORVANE_REPO"); repo && !repo->empty() && text::is_valid_utf8(*repo)) {
    const fs::path repository(*repo);
    if (has_package(repository / kApiFolder)) return repository / kApiFolder;
    return repository;
  }

  if (!inputs.executable) return fs::path(".");
  fs::path directory = inputs.executable->parent_path();
  // Walks up from the executable's directory, preferring corvane-api/ over the directory itself at
  // each level, and stops early at the root, whose parent_path is itself.
  for (int level = 0; level < kAncestorsSearched; ++level) {
    if (has_package(directory / kApiFolder)) return directory / kApiFolder;
    if (has_package(directory)) return directory;
    const fs::path parent = directory.parent_path();
    if (parent.empty() || parent == directory) break;
    directory = parent;
  }

  if (!inputs.working_directory) return fs::path(".").parent_path();
  const fs::path parent = inputs.working_directory->parent_path();
  // Falls back to the working directory's parent, or to the working directory itself when it has
  // no parent.
  return parent.empty() ? *inputs.working_directory : parent;
}

fs::path data_dir(const std::optional<acceptance::AcceptanceConfig>& acceptance, const PathInputs& inputs) {
  if (acceptance) return acceptance->data_directory;

  const fs::path base = data_base_dir(inputs);
  const auto runtime = runtime_dir(inputs);
  // An installed layout is recognised by a corvane or corvaned entry inside runtime, and then
  // every run shares the installed name.
  if (runtime && (entry_exists(*runtime / "corvane") || entry_exists(*runtime / "corvaned"))) {
    return base / kInstalledName;
  }

  fs::path checkout = find_dev_checkout(runtime, inputs);
  // A checkout ending in corvane-api is named after its parent, so /src/proj/corvane-api gives
  // Corvane-Dev-proj under the base.
  if (last_component(checkout) == kApiFolder) checkout = parent_directory(checkout);
  const auto name = last_component(checkout);
  // The name is passed through utf8_lossy; when there is no named component, such as a root or a
  // path ending in "..", the name "checkout" is used.
  const std::string shown = name ? text::utf8_lossy(*name) : std::string(kFallbackCheckoutName);
  return base / (std::string(kDevPrefix) + shown);
}

fs::path data_dir() {
  static std::once_flag once;
  static fs::path cached;
  // call_once makes every later call, from any thread, return the same path.
  std::call_once(once, [] {
    const auto& acceptance = acceptance::acceptance_config();
    // Start-up refuses to go on with a refused configuration, so this is never reached in
    // a running program; falling back to the normal directory would break the isolation.
    if (!acceptance) fatal_stop("data directory requested with acceptance isolation refused: " + acceptance.error());
    cached = data_dir(*acceptance, process_path_inputs());
  });
  return cached;
}

std::optional<fs::path> runtime_dir() {
  PathInputs inputs;
  // Only the executable is read, since runtime_dir(inputs) uses nothing else.
  inputs.executable = read_executable();
  return runtime_dir(inputs);
}

fs::path find_dev_checkout() {
  const auto inputs = process_path_inputs();
  return find_dev_checkout(runtime_dir(inputs), inputs);
}

std::optional<acceptance::AcceptancePhase> acceptance_phase() {
  const auto& acceptance = acceptance::acceptance_config();
  // The outer check catches a refused configuration; the inner one checks whether the mode is on
  // at all.
  if (!acceptance || !*acceptance) return std::nullopt;
  return (*acceptance)->phase;
}

}  // namespace corvane
