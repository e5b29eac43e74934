#pragma once
// Proves, before every start of the research core, that the runtime beside the
// host is exactly the one it was built with: the seal file must hash to the digest
// built into the program, and every file and link below the runtime directory must
// match the seal. Blocking file-system work: run it on the blocking pool.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "core/launch_types.hpp"

namespace corvane::core {

struct SealFile {
  std::string sha256;  // 64 lower-case hexadecimal digits
  bool operator==(const SealFile&) const = default;
};
struct SealSymlink {
  std::string target;  // the stored link text
  bool operator==(const SealSymlink&) const = default;
};
using SealEntry = std::variant<SealFile, SealSymlink>;

struct Seal {
  std::uint32_t version = 0;
  std::map<std::string, SealEntry> files;  // relative path ("/"-separated) -> entry, byte order
};

// Relative path -> full path of every non-directory entry and every link below the
// runtime directory, the top-level runtime-seal.json apart.
using RuntimeInventory = std::map<std::string, std::filesystem::path>;

inline constexpr std::uintmax_t kMaxSealBytes = 8388608;

// Checks the runtime against the digest built into this program.
std::expected<CoreLaunchSpec, LaunchError> verify_sealed_runtime(const std::filesystem::path& runtime_dir,
                                                                 std::string_view launch_id);

// The same check against an explicit digest (for runtimes other than the built one).
std::expected<CoreLaunchSpec, LaunchError> verify_sealed_runtime_with_digest(
    const std::filesystem::path& runtime_dir, std::string_view launch_id, std::string_view embedded_digest);

// The digest in lower case, or the "no valid embedded runtime seal" error.
std::expected<std::string, LaunchError> check_embedded_seal_digest(std::string_view digest);

// Any fault of the document is one error: "Invalid bundled runtime manifest.".
std::expected<Seal, std::string> parse_seal(std::string_view bytes);

std::expected<void, std::string> enumerate_runtime_resources(const std::filesystem::path& root,
                                                             const std::filesystem::path& directory,
                                                             RuntimeInventory& inventory);

std::expected<void, std::string> verify_seal_entry(const std::filesystem::path& root,
                                                   const RuntimeInventory& inventory,
                                                   const std::string& relative_path, const SealEntry& entry);

// Lower-case hex SHA-256 of a regular file, read as a stream of 64 KiB blocks.
std::expected<std::string, std::string> hash_sealed_file(const std::filesystem::path& path);

}  // namespace corvane::core
