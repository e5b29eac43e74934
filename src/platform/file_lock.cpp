/*
 * Holds a flock on an opened file for as long as a FileLock lives. acquire opens the file, then
 * either blocks for the lock or polls for it until a deadline.
 */
#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace corvane::platform {

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  // Swapping hands this object's old descriptor to the moved-from object, whose destructor closes
  // it.
  std::swap(fd_, other.fd_);
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // closing the only descriptor releases the lock
}

std::expected<FileLock, FileLockError> FileLock::acquire(const std::filesystem::path& file,
                                                         std::optional<std::chrono::milliseconds> limit) {
  // O_NOFOLLOW refuses a symbolic link as the last part of the path.
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(FileLockError::CannotOpen);
  // The lock owns the descriptor before locking starts, so every failed return below closes it.
  FileLock lock(fd);
  if (!limit) {
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) return std::unexpected(FileLockError::CannotOpen);
    }
    return lock;
  }
  // flock has no timeout of its own: try, and retry briefly until the limit.
  const auto deadline = std::chrono::steady_clock::now() + *limit;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(FileLockError::CannotOpen);
    if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(FileLockError::TimedOut);
    // With a limit of 100 ms this gives about ten tries.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace corvane::platform
