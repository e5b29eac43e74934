#pragma once
// Append-only log files as the logs need them: private (0600 files, 0700 directories),
// never through a symbolic link, never inherited by a child, one write(2) per line,
// and a single rotated generation beside the live file.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace corvane::platform {

// Which file a path or a descriptor names, and how long it is.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  std::uintmax_t size;

  bool same_file(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

class LogFile {
 public:
  LogFile() = default;
  ~LogFile();
  LogFile(LogFile&& other) noexcept;
  LogFile& operator=(LogFile&& other) noexcept;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens for appending, creating the file with mode 0600; a closed LogFile on failure.
  static LogFile open_append(const std::filesystem::path& path) noexcept;

  bool is_open() const { return fd_ >= 0; }
  // One write(2) of all the bytes, so concurrent appenders never split a line.
  bool append(std::string_view bytes) const noexcept;
  std::optional<FileIdentity> identity() const noexcept;
  void close() noexcept;

 private:
  explicit LogFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

std::optional<FileIdentity> identity_at(const std::filesystem::path& path) noexcept;

// Creates the directory and every missing ancestor with mode 0700; errors are ignored.
void create_private_directories(const std::filesystem::path& dir) noexcept;

// The rotated generation: the extension replaced by "log.1" ("app.log" -> "app.log.1").
std::filesystem::path rotated_log_path(const std::filesystem::path& path);

// Moves the file to its rotated generation, dropping the older one; errors are ignored.
void rotate_log_file(const std::filesystem::path& path) noexcept;

}  // namespace corvane::platform
