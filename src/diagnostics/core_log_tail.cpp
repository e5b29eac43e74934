#include "diagnostics/core_log_tail.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "diag/redact.hpp"
#include "platform/unique_fd.hpp"
#include "text/utf8.hpp"

namespace corvane::diagnostics {
namespace {

// O_NOFOLLOW: a link placed there cannot pull another file into a report meant for
// sharing. O_NONBLOCK: opening a FIFO does not wait for a writer.
std::optional<std::string> read_last_bytes(const std::filesystem::path& path, bool& cut) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto length = static_cast<std::uint64_t>(info.st_size);
  cut = length > kCoreLogTailBytes;
  const off_t start = cut ? static_cast<off_t>(length - kCoreLogTailBytes) : 0;
  if (::lseek(fd.get(), start, SEEK_SET) < 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(cut ? kCoreLogTailBytes : static_cast<std::size_t>(length));
  char buffer[65536];
  // Bounded even when the file grows while it is read.
  while (bytes.size() < kCoreLogTailBytes) {
    const ssize_t n = ::read(fd.get(), buffer, std::min(sizeof buffer, kCoreLogTailBytes - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a read error keeps what was read
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace

std::vector<std::string> read_core_log_tail(const std::filesystem::path& path, std::optional<std::string_view> home) {
  bool cut = false;
  const auto bytes = read_last_bytes(path, cut);
  if (!bytes) return {};
  std::string text = text::utf8_lossy(*bytes);
  if (cut) {
    const auto first_break = text.find('\n');
    text = first_break == std::string::npos ? std::string() : text.substr(first_break + 1);
  }
  const std::string redacted = diag::redact_log_text(text, home);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= redacted.size()) {
    auto end = redacted.find('\n', start);
    if (end == std::string::npos) end = redacted.size();
    if (end > start) lines.push_back(diag::redact_key_words_line(std::string_view(redacted).substr(start, end - start)));
    start = end + 1;
  }
  if (lines.size() > kCoreLogTailLines) lines.erase(lines.begin(), lines.end() - kCoreLogTailLines);
  return lines;
}

}  // namespace corvane::diagnostics
