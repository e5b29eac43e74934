#include "platform/log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace corvane::platform {

LogFile::~LogFile() { close(); }

LogFile::LogFile(LogFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

LogFile LogFile::open_append(const std::filesystem::path& path) noexcept {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  return LogFile(fd);
}

bool LogFile::append(std::string_view bytes) const noexcept {
  if (fd_ < 0) return false;
  ssize_t written = -1;
  do {
    written = ::write(fd_, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  return written == static_cast<ssize_t>(bytes.size());
}

std::optional<FileIdentity> LogFile::identity() const noexcept {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, static_cast<std::uintmax_t>(info.st_size)};
}

void LogFile::close() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);  // the descriptor is gone whatever close answers
    fd_ = -1;
  }
}

std::optional<FileIdentity> identity_at(const std::filesystem::path& path) noexcept {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, static_cast<std::uintmax_t>(info.st_size)};
}

void create_private_directories(const std::filesystem::path& dir) noexcept {
  try {
    // Usually the directory is there already: one mkdir answers EEXIST. Only a missing
    // parent sends the walk upwards.
    if (dir.empty() || ::mkdir(dir.c_str(), 0700) == 0 || errno != ENOENT) return;
    const std::filesystem::path parent = dir.parent_path();
    if (parent == dir) return;
    create_private_directories(parent);
    ::mkdir(dir.c_str(), 0700);  // any error: the open that follows reports it by failing
  } catch (...) {
    // Only path allocation can throw; a log directory that cannot be made is ignored.
  }
}

std::filesystem::path rotated_log_path(const std::filesystem::path& path) {
  std::filesystem::path rotated = path;
  rotated.replace_extension("log.1");
  return rotated;
}

void rotate_log_file(const std::filesystem::path& path) noexcept {
  try {
    const std::filesystem::path rotated = rotated_log_path(path);
    ::unlink(rotated.c_str());
    ::rename(path.c_str(), rotated.c_str());
  } catch (...) {
    // Only path allocation can throw; the file then simply keeps growing.
  }
}

}  // namespace corvane::platform
