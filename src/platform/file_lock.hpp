#pragma once
// An exclusive advisory lock (flock) on a file, held while the object lives.
// The kernel drops it when the process ends, however it ends, so a killed
// holder never leaves a stale lock behind.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>

namespace corvane::platform {

enum class FileLockError { CannotOpen, TimedOut };

class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Opens (creating, mode 0600) and locks the file. Without a limit it waits
  // as long as another holder keeps it; with one it gives up after it.
  static std::expected<FileLock, FileLockError> acquire(const std::filesystem::path& file,
                                                        std::optional<std::chrono::milliseconds> limit = std::nullopt);

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace corvane::platform
