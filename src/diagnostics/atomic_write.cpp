/*
 * Saves bytes so that the target holds either its old content or all of the new. The data goes to
 * an exclusively created temporary file beside the target, is flushed and renamed over the target,
 * and then the directory is flushed. Any failure after the temporary file exists removes it and
 * answers the system's error text.
 */
#include "diagnostics/atomic_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/unique_fd.hpp"
#include "text/utf8.hpp"

namespace corvane::diagnostics {
namespace {

std::string system_text(int error) { return std::strerror(error); }

// Loops because write may take only part of the buffer; a zero-byte write sets EIO so the caller
// still reads a meaningful errno.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                       std::string_view tag) {
  std::filesystem::path directory = target.parent_path();
  if (directory.empty()) directory = ".";
  std::string name = target.filename().string();
  // An empty or non-UTF-8 file name falls back to "report" in the temporary name only; the rename
  // still targets the chosen path.
  if (name.empty() || !text::is_valid_utf8(name)) name = "report";
  const auto temporary = directory / ("." + name + "." + std::string(tag) + ".tmp");

  // O_EXCL fails when a temporary file of the same name already exists, so each save needs its own
  // tag.
  core::UniqueFd file(::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file) return std::unexpected(system_text(errno));
  // Closes the descriptor before unlinking, and reports the errno captured at the failing step,
  // since close or unlink can change errno.
  const auto fail = [&](int error) -> std::expected<void, std::string> {
    file.reset();
    ::unlink(temporary.c_str());
    return std::unexpected(system_text(error));
  };
  if (!write_all(file.get(), bytes)) return fail(errno);
  if (::fsync(file.get()) != 0) return fail(errno);
  // release hands the descriptor to close, so a close error is seen and UniqueFd does not close it
  // a second time.
  if (::close(file.release()) != 0) return fail(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  // Without this, a crash right after the rename can lose the new name.
  core::UniqueFd folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A failed directory open or fsync is ignored, because the file is already in place.
  if (folder) ::fsync(folder.get());
  return {};
}

}  // namespace corvane::diagnostics
