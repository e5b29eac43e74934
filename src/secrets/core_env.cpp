/*
 * Finds the LLM_PROVIDER default in the data directory's .env file. read_core_env_value builds the
 * path. read_llm_provider_default reads at most kEnvFileReadLimit bytes of a regular file and
 * drops the text unless it is valid UTF-8. llm_provider_from_env_text then scans the text line by
 * line as shell-like KEY=VALUE pairs. Every failure along the way becomes no value.
 */
#include "secrets/core_env.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/paths.hpp"
#include "text/utf16_length.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace corvane::secrets {
namespace {

// Up to the limit's bytes of a regular file; nothing on any failure. Opened
// without blocking so a FIFO put in its place can never hang the caller.
std::optional<std::string> read_regular_file_prefix(const std::filesystem::path& file, std::size_t limit) {
  // O_NONBLOCK also keeps open itself from waiting on a FIFO that has no writer.
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat info {};
  // The type is checked on the open descriptor, so replacing the path after open cannot change
  // what is read.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string bytes(limit, '\0');
  std::size_t filled = 0;
  // Reading stops at the limit, so a larger file is cut there. A cut inside a multi-byte character
  // then fails the UTF-8 check and yields no default.
  while (filled < limit) {
    const ssize_t n = read(fd, bytes.data() + filled, limit - filled);
    // An interrupted read is retried; any other error discards everything read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

std::string_view unquoted(std::string_view value) {
  // Only a matching pair of outer quotes is stripped, once: "codex" in double quotes gives codex,
  // 'a" stays as it is, and a lone quote stays.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::optional<std::string> llm_provider_from_env_text(std::string_view text) {
  std::optional<std::string> result;
  std::size_t pos = 0;
  for (;;) {
    const auto end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // For CRLF files the carriage return is removed before trimming.
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim_white_space(line);
    if (!line.empty() && !line.starts_with('#')) {
      // "export  LLM_PROVIDER = x" gives the key LLM_PROVIDER and the value x once both sides are
      // trimmed.
      if (line.starts_with("export ")) line = text::trim_white_space(line.substr(7));
      const auto eq = line.find('=');
      // The key must match exactly after trimming; "llm_provider" is ignored.
      if (eq != std::string_view::npos && text::trim_white_space(line.substr(0, eq)) == "LLM_PROVIDER") {
        const std::string_view value = unquoted(text::trim_white_space(line.substr(eq + 1)));
        // A later line replaces an earlier one; an empty value clears it.
        result = value.empty() ? std::nullopt : std::optional<std::string>(value);
      }
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return result;
}

std::optional<std::string> read_llm_provider_default(const std::filesystem::path& env_file) {
  auto bytes = read_regular_file_prefix(env_file, kEnvFileReadLimit);
  if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
  return llm_provider_from_env_text(*bytes);
}

std::optional<std::string> read_core_env_value() { return read_llm_provider_default(data_dir() / ".env"); }

}  // namespace corvane::secrets
