/*
 * Picks the per-user instance directory, creates it, and accepts it only after checking what is
 * actually there.
 */
#include "platform/instance_dir.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace corvane::platform {
namespace {

bool is_private_directory(const std::filesystem::path& dir) {
  struct stat info {};
  // lstat does not follow a symbolic link, so a link at that path fails the directory test.
  if (lstat(dir.c_str(), &info) != 0) return false;
  // Masking with 07777 includes the set-id and sticky bits, so only a mode of exactly 0700 passes.
  return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 07777) == 0700;
}

}  // namespace

std::optional<std::filesystem::path> instance_dir() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  std::filesystem::path dir = runtime != nullptr && runtime[0] != '\0'
                                  ? std::filesystem::path(runtime) / "corvane"
                                  : std::filesystem::path("/tmp") / ("corvane-" + std::to_string(getuid()));
  mkdir(dir.c_str(), 0700);  // an existing directory is checked below like a new one
  if (!is_private_directory(dir)) return std::nullopt;
  return dir;
}

}  // namespace corvane::platform
