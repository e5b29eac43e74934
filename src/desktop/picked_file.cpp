/*
 * Reads a picked file into memory under a byte limit and turns each failure into an ImportError
 * kind; import_error_json makes that error into page JSON. The file is checked by its open
 * descriptor, so the stat and the read concern the same file.
 */
#include "desktop/picked_file.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/unique_fd.hpp"

namespace corvane::imports {
namespace {

const char* error_code(ImportErrorKind kind) {
  switch (kind) {
    case ImportErrorKind::UnreadableFile:
      return "unreadable_file";
    case ImportErrorKind::NotARegularFile:
      return "not_a_regular_file";
    case ImportErrorKind::TooLarge:
      return "too_large";
    case ImportErrorKind::NotAPdf:
      return "not_a_pdf";
    case ImportErrorKind::NotUtf8:
      return "not_utf8";
  }
  // Reached only for a value outside the enum's listed kinds.
  return "unreadable_file";
}

std::unexpected<ImportError> refuse(ImportErrorKind kind) { return std::unexpected(ImportError{kind}); }

std::unexpected<ImportError> too_large(std::uint64_t size, std::uint64_t limit) {
  return std::unexpected(ImportError{ImportErrorKind::TooLarge, size, limit});
}

}  // namespace

// A too-large error gives e.g. {"error":"too_large","size":5000000,"limit":4000000}; other kinds
// carry only "error".
PageJson import_error_json(const ImportError& error) {
  PageJson answer;
  answer["error"] = error_code(error.kind);
  if (error.kind == ImportErrorKind::TooLarge) {
    answer["size"] = error.size;
    answer["limit"] = error.limit;
  }
  return answer;
}

std::expected<std::string, ImportError> read_picked_file(const std::filesystem::path& path, std::uint64_t limit) {
  // O_NOFOLLOW: a link is refused rather than followed; O_NONBLOCK: opening a FIFO
  // with no writer returns at once instead of waiting for one.
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  // With O_NOFOLLOW, a symbolic link fails with ELOOP and is reported as not a regular file.
  if (!fd) return refuse(errno == ELOOP ? ImportErrorKind::NotARegularFile : ImportErrorKind::UnreadableFile);

  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return refuse(ImportErrorKind::UnreadableFile);
  // Directories, FIFOs and devices are refused here, after open.
  if (!S_ISREG(info.st_mode)) return refuse(ImportErrorKind::NotARegularFile);
  const auto stated = static_cast<std::uint64_t>(info.st_size);
  if (stated > limit) return too_large(stated, limit);

  // At most limit + 1 bytes: one more than the limit shows a file that grew.
  std::string bytes;
  // A 100-byte file under a 4,000,000 limit gets a 101-byte buffer; reading 100 bytes and then 0
  // ends the loop.
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(stated, limit) + 1));
  std::size_t held = 0;
  for (;;) {
    if (held == bytes.size()) {
      // A full buffer beyond the limit means the file grew past the limit, so reading stops.
      if (held > limit) break;
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, bytes.size() * 2 + 4096)));
    }
    const ssize_t got = ::read(fd.get(), bytes.data() + held, bytes.size() - held);
    if (got < 0) {
      if (errno == EINTR) continue;
      return refuse(ImportErrorKind::UnreadableFile);
    }
    if (got == 0) break;
    held += static_cast<std::size_t>(got);
  }
  bytes.resize(held);
  // The size reported is the bytes held, at most limit + 1.
  if (held > limit) return too_large(held, limit);
  return bytes;
}

}  // namespace corvane::imports
