/*
 * Decides once per process whether acceptance mode is off, on or refused, from the `--acceptance=`
 * arguments, four environment variables and a harness-prepared data directory. parse_acceptance
 * runs the checks in a fixed order: phase count and switch, phase name, namespace, directory name,
 * a real directory, then the ownership marker inside it, and finally the canonical path. It
 * returns the message of the first check that fails. acceptance_config caches that result behind a
 * once-flag. The naming helpers read the cache, and a refusal makes them act as if the mode were
 * off.
 */
#include "app/acceptance_config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "text/utf8.hpp"

namespace corvane::acceptance {
namespace {

// Prefix of the only argument form read; the text after it is the phase name.
constexpr std::string_view kPhaseArgument = "--acceptance=";
constexpr std::string_view kMarkerName = ".acceptance-namespace";
constexpr std::string_view kProductService = "Corvane";
// Length of a namespace in hex digits, and also the exact byte size a marker file must have.
constexpr std::size_t kNamespaceLength = 32;

constexpr std::string_view kNeedsOnePhase =
    "Acceptance requires one phase, CORVANE_ACCEPTANCE=1 and an isolated namespace.";
constexpr std::string_view kUnknownPhase = "Unknown acceptance phase.";
constexpr std::string_view kNeedsNamespace = "Acceptance requires a vault namespace.";
constexpr std::string_view kBadNamespace = "Acceptance namespace must be 32 hexadecimal characters.";
constexpr std::string_view kNeedsDataDirectory = "Acceptance requires an isolated data directory.";
constexpr std::string_view kBadDirectoryName = "Acceptance data directory must be absolute and match its namespace.";
constexpr std::string_view kDirectoryMissing = "Acceptance directory has not been created by the harness.";
constexpr std::string_view kNotRealDirectory = "Acceptance directory must be a real directory.";
constexpr std::string_view kMarkerMissing = "Acceptance directory is missing its ownership marker.";
constexpr std::string_view kBadMarker = "Invalid acceptance ownership marker.";
constexpr std::string_view kForeignMarker = "Acceptance directory belongs to another namespace.";
constexpr std::string_view kUnresolvable = "Cannot resolve acceptance directory.";

struct PhaseName {
  AcceptancePhase phase;
  std::string_view name;
};
// Lookup table for both directions of phase naming; a phase value missing from it gets an empty
// name from phase_name.
constexpr std::array<PhaseName, 4> kPhaseNames{{
    {AcceptancePhase::SignedOut, "signed-out"},
    {AcceptancePhase::Full, "full"},
    {AcceptancePhase::Relaunch, "relaunch"},
    {AcceptancePhase::Cleanup, "cleanup"},
}};

// Owns one descriptor and closes it when the scope ends, on every early return. Copies are deleted
// so a descriptor is never closed twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Wraps a fixed message as the error side of any std::expected these checks return.
std::unexpected<std::string> refuse(std::string_view message) { return std::unexpected(std::string(message)); }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Checks for exactly 32 digits from 0-9, a-f or A-F; mixed case passes and is kept as given.
bool is_namespace(std::string_view text) {
  if (text.size() != kNamespaceLength) return false;
  for (char c : text) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

// An environment value that is unset or not UTF-8 counts as absent.
std::optional<std::string> read_text_variable(const EnvironmentLookup& environment, const char* name) {
  auto value = environment(name);
  if (!value || !text::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

// The data directory with one trailing "/" dropped, when it is absolute and its last
// component is exactly the namespaced directory name.
std::optional<std::string> checked_directory_path(std::string path, std::string_view namespace_id) {
  // Only absolute paths pass. Because of that, the rfind below always finds a '/'.
  if (!path.starts_with('/')) return std::nullopt;
  // Drops at most one trailing slash. With "/x/corvane-acceptance-<ns>//" the last component stays
  // empty and the path is refused; "/" alone is kept and then refused as empty.
  if (path.size() > 1 && path.ends_with('/')) path.pop_back();
  const std::string_view last = std::string_view(path).substr(path.rfind('/') + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  // The last component must be exactly "corvane-acceptance-" plus the namespace, in the same
  // letter case.
  if (last != "corvane-acceptance-" + std::string(namespace_id)) return std::nullopt;
  return path;
}

std::expected<void, std::string> check_real_directory(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return refuse(kDirectoryMissing);
  // lstat reports a symbolic link as a link, never as the directory it points to.
  if (!S_ISDIR(info.st_mode)) return refuse(kNotRealDirectory);
  return {};
}

bool is_plain_marker(const struct stat& info) {
  // A regular file of exactly 32 bytes; a marker of any other size is refused before it is read.
  return S_ISREG(info.st_mode) && info.st_size == static_cast<off_t>(kNamespaceLength);
}

std::expected<void, std::string> check_marker(const std::string& directory, std::string_view namespace_id) {
  const std::string marker = directory + "/" + std::string(kMarkerName);
  struct stat info {};
  if (::lstat(marker.c_str(), &info) != 0) return refuse(kMarkerMissing);
  // Refusing anything but a regular file before opening means a FIFO or device is never opened.
  if (!is_plain_marker(info)) return refuse(kBadMarker);

  // O_NOFOLLOW refuses a link swapped in after lstat, and O_NONBLOCK keeps the open from blocking
  // on a special file.
  FileDescriptor fd(::open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    // The marker disappeared between lstat and open. A link or special file is a bad marker, and
    // any other open error is reported as a foreign marker.
    if (errno == ENOENT) return refuse(kMarkerMissing);
    if (errno == ELOOP || errno == ENXIO) return refuse(kBadMarker);
    return refuse(kForeignMarker);
  }
  // The entry may have been swapped since lstat; decide on what was actually opened.
  if (::fstat(fd.get(), &info) != 0) return refuse(kForeignMarker);
  if (!is_plain_marker(info)) return refuse(kBadMarker);

  // One byte more than the namespace length, so a file that grew after fstat reads 33 bytes and
  // fails the compare below.
  std::array<char, kNamespaceLength + 1> buffer{};
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got = ::read(fd.get(), buffer.data() + filled, buffer.size() - filled);
    // A read interrupted by a signal is retried. The loop stops at end of file or when the buffer
    // is full.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return refuse(kForeignMarker);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // Byte-exact comparison: a marker holding the namespace in a different letter case counts as
  // foreign.
  if (std::string_view(buffer.data(), filled) != namespace_id) return refuse(kForeignMarker);
  return {};
}

std::string service_with_namespace(std::string service, std::string_view namespace_id) {
  return service.append(".acceptance.").append(namespace_id);
}

// Resolves links and "." or ".." through realpath into a PATH_MAX buffer; any failure gives
// nullopt.
std::optional<std::string> canonical_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

}  // namespace

std::string_view phase_name(AcceptancePhase phase) {
  for (const auto& entry : kPhaseNames) {
    if (entry.phase == phase) return entry.name;
  }
  return {};
}

std::optional<AcceptancePhase> phase_from_name(std::string_view name) {
  for (const auto& entry : kPhaseNames) {
    if (entry.name == name) return entry.phase;
  }
  return std::nullopt;
}

// Returns one of three results: an empty optional when the mode is off, the configuration when all
// checks pass, or the first refusal message. Each check below assumes the earlier ones passed.
AcceptanceResult parse_acceptance(std::span<const std::string> arguments, const EnvironmentLookup& environment) {
  std::vector<std::string> phases;
  for (const auto& raw : arguments) {
    // argv[0] is included. Each argument goes through text::utf8_lossy before the prefix test.
    std::string argument = text::utf8_lossy(raw);
    if (argument.starts_with(kPhaseArgument)) phases.push_back(argument.substr(kPhaseArgument.size()));
  }
  const auto switch_value = read_text_variable(environment, "CORVANE_ACCEPTANCE");
  const auto namespace_id = read_text_variable(environment, "CORVANE_ACCEPTANCE_NAMESPACE");
  const auto data_directory = read_text_variable(environment, "CORVANE_DATA_DIR");
  const auto account_api_base = read_text_variable(environment, "CORVANE_ACCEPTANCE_ACCOUNT_API_BASE");

  // With no phase argument the mode is off only if neither CORVANE_ACCEPTANCE nor the namespace
  // variable is set. A data directory alone does not turn the mode on.
  if (phases.empty()) {
    if (!switch_value && !namespace_id) return std::optional<AcceptanceConfig>{};
    return refuse(kNeedsOnePhase);
  }
  // Repeating the argument, even with the same phase, is refused. An unset switch compares unequal
  // to "1".
  if (phases.size() != 1 || switch_value != "1") return refuse(kNeedsOnePhase);
  const auto phase = phase_from_name(phases.front());
  if (!phase) return refuse(kUnknownPhase);
  if (!namespace_id) return refuse(kNeedsNamespace);
  if (!is_namespace(*namespace_id)) return refuse(kBadNamespace);
  if (!data_directory) return refuse(kNeedsDataDirectory);

  // The name is checked before any filesystem access. The marker is only looked up inside a path
  // that lstat confirmed is a real directory.
  const auto directory = checked_directory_path(*data_directory, *namespace_id);
  if (!directory) return refuse(kBadDirectoryName);
  if (auto checked = check_real_directory(*directory); !checked) return std::unexpected(checked.error());
  if (auto checked = check_marker(*directory, *namespace_id); !checked) return std::unexpected(checked.error());
  // The stored directory is the realpath form. Example: "/tmp/corvane-acceptance-<ns>/" becomes
  // the resolved "/tmp/corvane-acceptance-<ns>" even when /tmp itself is a link.
  const auto canonical = canonical_path(*directory);
  if (!canonical) return refuse(kUnresolvable);

  return AcceptanceConfig{
      .namespace_id = *namespace_id,
      .data_directory = *canonical,
      .vault_service = service_with_namespace(std::string(kProductService), *namespace_id),
      .phase = *phase,
      .account_api_base = account_api_base,
  };
}

// Reads /proc/self/cmdline in 4096-byte chunks until end of file. An open failure gives an empty
// list, and a read error keeps whatever was read so far.
std::vector<std::string> process_arguments() {
  std::vector<std::string> arguments;
  FileDescriptor fd(::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return arguments;
  std::string content;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    content.append(buffer.data(), static_cast<std::size_t>(got));
  }
  // Every argument ends with a NUL byte; an empty argument is an empty string between two.
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find('\0', start);
    // A final argument that has no terminating NUL is still kept.
    if (end == std::string::npos) {
      arguments.push_back(content.substr(start));
      break;
    }
    arguments.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

const AcceptanceResult& acceptance_config() {
  static std::once_flag once;
  static std::optional<AcceptanceResult> result;
  // The lambda runs once, even when several threads call this at the same time. Later calls return
  // the same stored object, including a stored refusal.
  std::call_once(once, [] {
    // Unset variables become nullopt. The UTF-8 check is left to read_text_variable.
    const auto environment = [](const char* name) -> std::optional<std::string> {
      const char* value = std::getenv(name);
      if (value == nullptr) return std::nullopt;
      return std::string(value);
    };
    result.emplace(parse_acceptance(process_arguments(), environment));
  });
  return *result;
}

std::string acceptance_namespaced(const std::optional<AcceptanceConfig>& config, std::string_view name) {
  if (!config) return std::string(name);
  // Example: namespace "ab…" with name "cache" gives "acceptance-ab…-cache".
  return "acceptance-" + config->namespace_id + "-" + std::string(name);
}

std::string acceptance_service_name(const std::optional<AcceptanceConfig>& config, std::string_view service) {
  if (!config) return std::string(service);
  return service_with_namespace(std::string(service), config->namespace_id);
}

namespace {
// Start-up ends the process on a refusal, so these callers only ever meet off or on.
const std::optional<AcceptanceConfig>& accepted_config() {
  // Returned for a refused result, so a refusal names things as if the mode were off.
  static const std::optional<AcceptanceConfig> off;
  const auto& result = acceptance_config();
  return result ? *result : off;
}
}  // namespace

std::string acceptance_namespaced(std::string_view name) { return acceptance_namespaced(accepted_config(), name); }

std::string acceptance_service_name(std::string_view service) {
  return acceptance_service_name(accepted_config(), service);
}

}  // namespace corvane::acceptance
