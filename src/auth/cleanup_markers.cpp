/*
 * Creates and removes the on-disk cleanup markers under the data directory. A write first checks
 * presence, then creates any missing parent directories. It then creates the file exclusively,
 * writes the fixed content, flushes the file and flushes the directory. A race with another writer
 * is settled by checking presence again, and removal treats a missing file as done.
 */
#include "auth/cleanup_markers.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/paths.hpp"
#include "auth/account_texts.hpp"

namespace corvane::auth {
namespace {

// Owns one descriptor; closing is the last step of every path.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and answers whether the close succeeded.
  bool close() {
    const int fd = fd_;
    // The field is cleared before the close call, so the destructor never closes this number
    // again, even when the close fails.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// mkdir is tried on each growing prefix of the path, with EEXIST tolerated. The final stat is
// needed because EEXIST also comes back when the last component already exists as a plain file.
bool create_parents(const std::filesystem::path& directory) {
  std::filesystem::path partial;
  for (const auto& component : directory) {
    partial /= component;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// write may accept fewer bytes than asked, so the rest is retried. An interrupted write is
// repeated, and any other error fails.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The directory itself is flushed so that the new entry, and not only the file's bytes, survives a
// crash.
bool sync_directory(const std::filesystem::path& directory) {
  Descriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.get() >= 0 && ::fsync(dir.get()) == 0;
}

enum class Created { Yes, AlreadyThere, Failed };

Created create_marker_file(const std::filesystem::path& marker) {
  // O_EXCL tells an existing marker apart from a real failure, and O_NOFOLLOW refuses a symbolic
  // link in the marker's place.
  Descriptor file(::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return errno == EEXIST ? Created::AlreadyThere : Created::Failed;
  if (!write_all(file.get(), kMarkerContent) || ::fsync(file.get()) != 0 || !file.close()) return Created::Failed;
  return Created::Yes;
}

}  // namespace

std::filesystem::path account_cleanup_marker_path() { return data_dir() / kPendingMarkerName; }
std::filesystem::path token_required_marker_path() { return data_dir() / kTokenRequiredMarkerName; }

std::expected<void, std::string> write_account_cleanup_marker(const std::filesystem::path& marker) {
  auto present = cleanup_marker_present(marker);
  if (!present) return std::unexpected(present.error());
  if (*present) return {};
  const auto directory = marker.parent_path();
  if (!create_parents(directory)) return std::unexpected(std::string(kMarkerWriteFailedText));
  switch (create_marker_file(marker)) {
    case Created::Yes:
      if (!sync_directory(directory)) return std::unexpected(std::string(kMarkerWriteFailedText));
      return {};
    case Created::AlreadyThere: {
      // A concurrent writer got there first; its marker records the same intent.
      auto now_present = cleanup_marker_present(marker);
      if (!now_present) return std::unexpected(now_present.error());
      if (*now_present) return {};
      return std::unexpected(std::string(kMarkerWriteFailedText));
    }
    case Created::Failed:
      break;
  }
  return std::unexpected(std::string(kMarkerWriteFailedText));
}

std::expected<void, std::string> remove_account_cleanup_marker(const std::filesystem::path& marker) {
  // ENOENT means the marker is already gone, which counts as success.
  if (::unlink(marker.c_str()) == 0 || errno == ENOENT) return {};
  return std::unexpected(std::string(kMarkerRemoveFailedText));
}

}  // namespace corvane::auth
