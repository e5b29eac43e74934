// The walk that lists what really lies below the runtime directory. Directories are
// opened relative to their parent without following links, and kinds come from the
// listing itself, so a link is listed and never walked.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "core/runtime/runtime_trust.hpp"
#include "platform/unique_fd.hpp"
#include "text/utf8.hpp"

namespace corvane::core {
namespace {

constexpr std::string_view kCannotEnumerate = "Cannot enumerate runtime resources.";
constexpr std::string_view kInvalidPath = "Invalid runtime resource path.";

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// True when the entry must be walked as a real directory.
std::expected<bool, std::string> is_real_directory(int dir_fd, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat info {};
  if (::fstatat(dir_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(std::string(kCannotEnumerate));
  }
  return S_ISDIR(info.st_mode);
}

std::expected<void, std::string> walk(UniqueFd dir_fd, const std::filesystem::path& directory,
                                      const std::string& prefix, RuntimeInventory& inventory) {
  // fdopendir takes the descriptor over.
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(dir_fd.get()));
  if (!dir) return std::unexpected(std::string(kCannotEnumerate));
  const int fd = dir_fd.release();
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return std::unexpected(std::string(kCannotEnumerate));
      return {};
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // A "\" is an ordinary name character here; refusing it keeps "a\b" and "a/b"
    // from sharing one key.
    if (!text::is_valid_utf8(name) || name.find('\\') != std::string_view::npos) {
      return std::unexpected(std::string(kInvalidPath));
    }
    const std::string key = prefix.empty() ? std::string(name) : prefix + "/" + std::string(name);
    if (key == "runtime-seal.json") continue;
    const auto full_path = directory / name;
    const auto directory_kind = is_real_directory(fd, *entry);
    if (!directory_kind) return std::unexpected(directory_kind.error());
    if (!*directory_kind) {
      inventory.insert_or_assign(key, full_path);
      continue;
    }
    UniqueFd child(::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child) return std::unexpected(std::string(kCannotEnumerate));
    if (auto nested = walk(std::move(child), full_path, key, inventory); !nested) return nested;
  }
}

// The path of `directory` below `root`, with "/" separators ("" for the root itself).
std::optional<std::string> relative_key(const std::filesystem::path& root, const std::filesystem::path& directory) {
  const auto relative = directory.lexically_relative(root);
  if (relative.empty() || relative.native().starts_with("..")) return std::nullopt;
  if (relative == ".") return std::string();
  return relative.generic_string();
}

}  // namespace

std::expected<void, std::string> enumerate_runtime_resources(const std::filesystem::path& root,
                                                             const std::filesystem::path& directory,
                                                             RuntimeInventory& inventory) {
  const auto prefix = relative_key(root, directory);
  if (!prefix || !text::is_valid_utf8(*prefix)) return std::unexpected(std::string(kInvalidPath));
  UniqueFd dir_fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd) return std::unexpected(std::string(kCannotEnumerate));
  return walk(std::move(dir_fd), directory, *prefix, inventory);
}

}  // namespace corvane::core
