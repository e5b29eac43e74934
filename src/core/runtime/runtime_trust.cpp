/*
 * Verifies the bundled runtime before the core is launched and answers the core's launch spec.
 * verify_sealed_runtime_with_digest runs the steps in a fixed order: it locates the core
 * executable inside the runtime directory, normalizes the built-in digest, reads runtime-seal.json
 * through one checked descriptor and compares its SHA-256 with that digest, and only then parses
 * the seal. The runtime tree is then listed, and its paths must equal the seal's keys. Each entry
 * is checked either as a hashed file or as a link whose text must match and whose target must stay
 * in the root. Any failure becomes one fatal LaunchError; containment failures log their detail
 * and show only a general message.
 */
#include "core/runtime/runtime_trust.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <span>

#include <openssl/evp.h>

#include "core/runtime/runtime_seal_digest.hpp"
#include "platform/unique_fd.hpp"
#include "crypto/hex.hpp"
#include "crypto/sha256.hpp"
#include "log/log.hpp"
#include "text/utf8.hpp"

namespace corvane::core {
namespace {

namespace fs = std::filesystem;

// The only text shown for containment failures; the specific reason goes to the log.
constexpr std::string_view kIntegrityFailure =
    "The bundled research runtime failed an integrity check. Reinstall Corvane.";
constexpr std::string_view kFileChanged = "Bundled runtime file was changed.";
constexpr std::string_view kCannotReadFile = "Cannot read a sealed runtime file.";
constexpr std::string_view kSymlinkEscapes = "Runtime symlink escapes or differs from the sealed payload.";
constexpr std::size_t kHashBlock = 65536;

std::unexpected<LaunchError> fatal(std::string_view message) {
  return std::unexpected(LaunchError{std::string(message), true});
}

std::string os_error_text(int error) { return std::strerror(error); }

// The final path of `path`, every link resolved; the errno on failure.
std::expected<fs::path, int> canonical_path(const fs::path& path) {
  // realpath with a null buffer allocates its result, which free releases; errno is taken right
  // after the failing call, before anything else can change it.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(errno);
  return fs::path(resolved.get());
}

// Whether `path` lies in `root` (or is `root`), compared component by component.
bool is_inside(const fs::path& root, const fs::path& path) {
  // Components are compared in step, so "/opt/rt" contains "/opt/rt/bin" but not "/opt/rtx", whose
  // third component differs, although it shares the string prefix.
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

// SHA-256 over a stream of blocks, so that a sealed file is never held whole.
class Sha256 {
 public:
  // The context is created and set up for SHA-256 once; hex() finalizes it, so each object yields
  // one digest.
  Sha256() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) { EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr); }
  void update(const void* data, std::size_t length) { EVP_DigestUpdate(context_.get(), data, length); }
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), digest, &length);
    return crypto::to_hex(std::span<const std::uint8_t>(digest, length));
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

std::unexpected<LaunchError> containment_refused(const std::string& reason) {
  log::error(log::kTargetCore, "sidecar containment refused: " + reason);
  return fatal(kIntegrityFailure);
}

// Steps 1-3: the core executable exists and resolves to a regular file inside the
// runtime directory. Answers its canonical path.
std::expected<fs::path, LaunchError> locate_core_executable(const fs::path& runtime_dir) {
  struct stat info {};
  const auto core_dir = runtime_dir / "corvaned";
  // These two stat calls follow links and only tell missing from present, each with its own
  // message; containment is judged afterwards on canonical paths.
  if (::stat(core_dir.c_str(), &info) != 0) {
    return fatal("The bundled research runtime is missing. Reinstall Corvane.");
  }
  const auto executable = core_dir / "corvaned";
  if (::stat(executable.c_str(), &info) != 0) {
    return fatal("A compatible Python runtime was not found. Reinstall Corvane.");
  }
  const auto canonical_root = canonical_path(runtime_dir);
  if (!canonical_root) {
    return containment_refused("install directory unreadable: " + os_error_text(canonical_root.error()));
  }
  const auto canonical_executable = canonical_path(executable);
  if (!canonical_executable) {
    return containment_refused("runtime unreadable: " + os_error_text(canonical_executable.error()));
  }
  // Both paths are canonical, so a link anywhere on the way to the executable cannot carry it out
  // of the runtime directory unnoticed.
  if (!is_inside(*canonical_root, *canonical_executable)) {
    return containment_refused("runtime resolves outside the install directory: " +
                               canonical_executable->string());
  }
  if (::stat(canonical_executable->c_str(), &info) != 0) {
    return containment_refused("runtime unreadable: " + os_error_text(errno));
  }
  if (S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode)) {
    return containment_refused("runtime is not a regular file");
  }
  return *canonical_executable;
}

// Steps 6-8: the seal's bytes, read through one descriptor that must be a regular
// file of at most 8 MiB (a FIFO or device there would block or never end).
std::expected<std::string, LaunchError> read_seal_bytes(const fs::path& root) {
  const auto seal_path = root / "runtime-seal.json";
  struct stat info {};
  // lstat rejects a link, a non-regular file or an oversized seal before any open.
  if (::lstat(seal_path.c_str(), &info) != 0) return fatal("Bundled runtime seal is missing.");
  if (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > kMaxSealBytes) {
    return fatal("Invalid bundled runtime seal.");
  }
  // O_NOFOLLOW makes a link put in place after the lstat fail with ELOOP, and O_NONBLOCK keeps the
  // open from waiting. ELOOP and ENXIO are both reported as an invalid seal rather than an
  // unreadable one.
  UniqueFd fd(::open(seal_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ELOOP || errno == ENXIO) return fatal("Invalid bundled runtime seal.");
    return fatal("Bundled runtime seal is unreadable.");
  }
  // Kind and size are checked again on the open descriptor, which is the one actually read.
  if (::fstat(fd.get(), &info) != 0) return fatal("Bundled runtime seal is unreadable.");
  if (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > kMaxSealBytes) {
    return fatal("Invalid bundled runtime seal.");
  }
  // Room for the size fstat saw and one byte more, which tells a file that grew
  // since; a grown file is read on, up to one byte past the limit.
  std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t total = 0;
  while (true) {
    // Example: fstat saw 100 bytes, so the buffer holds 101; if all 101 arrive it grows to 202,
    // and so on, capped at kMaxSealBytes + 1. Once a buffer of that cap is full the loop stops,
    // and the check below turns the extra byte into "Invalid bundled runtime seal."
    if (total == bytes.size()) {
      if (bytes.size() > kMaxSealBytes) break;
      bytes.resize(std::min<std::size_t>(bytes.size() * 2, kMaxSealBytes + 1));
    }
    const auto n = ::read(fd.get(), bytes.data() + total, bytes.size() - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fatal("Bundled runtime seal is unreadable.");
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  if (total > kMaxSealBytes) return fatal("Invalid bundled runtime seal.");
  bytes.resize(total);
  return bytes;
}

// Not empty, relative, and made of plain names only.
bool is_plain_relative_path(std::string_view path) {
  // Examples: "bin/tool" passes; "/bin", "a//b", "a/", "./a" and "a/../b" fail, since each is
  // absolute or has an empty, "." or ".." component.
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    const auto component = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (component.empty() || component == "." || component == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::expected<void, std::string> verify_symlink(const fs::path& root, const fs::path& full_path,
                                                const SealSymlink& sealed) {
  // The buffer is one byte longer than PATH_MAX; a result that fills it may be cut short, so it is
  // treated as a changed link.
  std::string target(PATH_MAX + 1, '\0');
  const auto length = ::readlink(full_path.c_str(), target.data(), target.size());
  if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
    return std::unexpected(std::string("Runtime symlink was changed."));
  }
  target.resize(static_cast<std::size_t>(length));
  // The raw link text must equal the sealed text and be relative. The resolved target must then
  // also lie in the canonical root, which catches a relative link that climbs out with "..".
  if (!text::is_valid_utf8(target) || target != sealed.target || target.starts_with("/")) {
    return std::unexpected(std::string(kSymlinkEscapes));
  }
  const auto resolved = canonical_path(full_path);
  if (!resolved) return std::unexpected(std::string("Broken runtime symlink."));
  if (!is_inside(root, *resolved)) return std::unexpected(std::string(kSymlinkEscapes));
  return {};
}

std::expected<void, std::string> verify_file(const fs::path& full_path, const struct stat& info,
                                             const SealFile& sealed) {
  // info comes from lstat in verify_seal_entry, so a link or directory found where a file was
  // sealed fails before any hashing; hash_sealed_file repeats the kind check on its own
  // descriptor.
  if (S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode)) return std::unexpected(std::string(kFileChanged));
  const auto digest = hash_sealed_file(full_path);
  if (!digest) return std::unexpected(digest.error());
  if (*digest != sealed.sha256) return std::unexpected(std::string(kFileChanged));
  return {};
}

}  // namespace

std::expected<std::string, LaunchError> check_embedded_seal_digest(std::string_view digest) {
  // Each character must be a hex digit and is lowered, so upper-case digits in the built-in digest
  // still compare equal; any length other than 64 fails first.
  if (digest.size() != 64) return fatal("This build has no valid embedded runtime seal. Reinstall Corvane.");
  std::string lower;
  for (const char c : digest) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return fatal("This build has no valid embedded runtime seal. Reinstall Corvane.");
    }
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return lower;
}

std::expected<std::string, std::string> hash_sealed_file(const fs::path& path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer. The kind is judged on
  // the descriptor that is hashed, so nothing can be swapped in between.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ELOOP || errno == ENXIO) return std::unexpected(std::string(kFileChanged));
    return std::unexpected(std::string(kCannotReadFile));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(std::string(kCannotReadFile));
  // Only a regular file is hashed; a FIFO, device or socket counts as a changed file.
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string(kFileChanged));
  Sha256 hash;
  std::unique_ptr<char[]> block(new char[kHashBlock]);
  while (true) {
    const auto n = ::read(fd.get(), block.get(), kHashBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(kCannotReadFile));
    }
    if (n == 0) break;
    hash.update(block.get(), static_cast<std::size_t>(n));
  }
  return hash.hex();
}

std::expected<void, std::string> verify_seal_entry(const fs::path& root, const RuntimeInventory& inventory,
                                                   const std::string& relative_path, const SealEntry& entry) {
  // The path is checked before the lookup, so a seal key such as "../x" fails as unsafe rather
  // than as missing.
  if (!is_plain_relative_path(relative_path)) {
    return std::unexpected(std::string("Runtime manifest contains an unsafe path."));
  }
  const auto found = inventory.find(relative_path);
  struct stat info {};
  // The inventory gives the full path; lstat there fails if the entry vanished after the walk.
  if (found == inventory.end() || ::lstat(found->second.c_str(), &info) != 0) {
    return std::unexpected(std::string("Runtime resource disappeared."));
  }
  // The sealed kind decides the check, not what lies on disk: a sealed link must still be readable
  // by readlink, and a sealed file must not be a link or directory.
  if (const auto* link = std::get_if<SealSymlink>(&entry)) return verify_symlink(root, found->second, *link);
  return verify_file(found->second, info, std::get<SealFile>(entry));
}

std::expected<CoreLaunchSpec, LaunchError> verify_sealed_runtime_with_digest(const fs::path& runtime_dir,
                                                                             std::string_view launch_id,
                                                                             std::string_view embedded_digest) {
  const auto program = locate_core_executable(runtime_dir);
  if (!program) return std::unexpected(program.error());

  const auto expected_digest = check_embedded_seal_digest(embedded_digest);
  if (!expected_digest) return std::unexpected(expected_digest.error());
  const auto root = canonical_path(runtime_dir);
  if (!root) return fatal("Bundled runtime is missing.");
  const auto seal_bytes = read_seal_bytes(*root);
  if (!seal_bytes) return std::unexpected(seal_bytes.error());
  // The seal's content is trusted only once its bytes match the built-in digest.
  if (crypto::sha256_hex(*seal_bytes) != *expected_digest) return fatal("Bundled runtime manifest was changed.");
  const auto seal = parse_seal(*seal_bytes);
  if (!seal) return fatal(seal.error());
  // Only version 1 is accepted, and a seal with an empty file list is refused along with it.
  if (seal->version != 1 || seal->files.empty()) return fatal("Unsupported runtime manifest.");

  RuntimeInventory inventory;
  if (auto walked = enumerate_runtime_resources(*root, *root, inventory); !walked) return fatal(walked.error());
  // Both are std::maps ordered by key, so equal sizes plus a pairwise walk prove the key sets
  // identical; a file added to or removed from the tree fails here.
  const bool same_keys = seal->files.size() == inventory.size() &&
                         std::equal(seal->files.begin(), seal->files.end(), inventory.begin(),
                                    [](const auto& a, const auto& b) { return a.first == b.first; });
  if (!same_keys) return fatal("Bundled runtime resource inventory changed.");
  for (const auto& [path, entry] : seal->files) {
    if (auto verified = verify_seal_entry(*root, inventory, path, entry); !verified) return fatal(verified.error());
  }

  // Only whether /proc/self/exe can be read matters; the path itself is discarded.
  std::error_code ec;
  (void)fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fatal("Cannot identify the app executable.");
  return CoreLaunchSpec{*program, {"--launch-id", std::string(launch_id)}};
}

std::expected<CoreLaunchSpec, LaunchError> verify_sealed_runtime(const fs::path& runtime_dir,
                                                                 std::string_view launch_id) {
  return verify_sealed_runtime_with_digest(runtime_dir, launch_id, embedded_runtime_seal_digest());
}

}  // namespace corvane::core
