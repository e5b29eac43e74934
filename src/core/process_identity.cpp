/*
 * Reads a process's state letter and start time from /proc/<pid>/stat to pin down the core.
 * core_process_identity records the pid together with its start time. core_process_alive later
 * rereads the same file and compares the start time, so a pid reused by another process reads as
 * not alive. Every path goes through read_proc_stat, which answers nothing on any read or parse
 * failure.
 */
#include "core/process_identity.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <optional>
#include <string_view>

#include "platform/unique_fd.hpp"

namespace corvane::core {
namespace {

struct ProcStat {
  char state = '?';
  std::uint64_t start_time = 0;
};

// Fields are counted after the last ")", since the command name may hold anything.
std::optional<ProcStat> read_proc_stat(std::uint32_t pid) {
  char path[32];
  // The last 8 bytes are left unused; a 32-bit pid has at most 10 digits, so the 24 usable bytes
  // always hold it.
  const auto [end, ec] = std::to_chars(path, path + sizeof path - 8, pid);
  if (ec != std::errc()) return std::nullopt;
  std::string_view suffix = "/stat";
  std::string full = "/proc/" + std::string(path, end) + std::string(suffix);
  UniqueFd fd(::open(full.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  char buffer[4096];
  std::size_t total = 0;
  while (total < sizeof buffer) {
    const auto n = ::read(fd.get(), buffer + total, sizeof buffer - total);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
    if (buffer[total - 1] == '\n') break;  // the whole line: the read to the end is spared
  }
  const std::string_view text(buffer, total);
  const auto close_paren = text.rfind(')');
  if (close_paren == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(close_paren + 1);
  // rest: " <state> <ppid> ... "; state is field 3 and starttime field 22.
  ProcStat stat;
  // Fields 1 and 2 (pid and command name) lie before the last ')', so the first word after it is
  // counted as field 3.
  int field = 2;
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const auto length = rest.find(' ');
    const auto word = rest.substr(0, length);
    ++field;
    if (field == 3 && !word.empty()) stat.state = word.front();
    if (field == 22) {
      const auto [p, e] = std::from_chars(word.data(), word.data() + word.size(), stat.start_time);
      // A start time with trailing characters, such as "123x", fails the whole read rather than
      // storing 123.
      if (e != std::errc() || p != word.data() + word.size()) return std::nullopt;
      return stat;
    }
    if (length == std::string_view::npos) break;
    rest.remove_prefix(length);
  }
  return std::nullopt;
}

}  // namespace

int process_creation_time(std::uint32_t pid, std::uint64_t* creation_time) {
  const auto stat = read_proc_stat(pid);
  if (!stat || !creation_time) return 0;
  *creation_time = stat->start_time;
  return 1;
}

std::expected<ProcessIdentity, std::string> core_process_identity(std::uint32_t pid) {
  // Pids 0 and 1 are refused before /proc is read.
  if (pid < 2) return std::unexpected(std::string("Invalid core process identity."));
  std::uint64_t creation_time = 0;
  if (process_creation_time(pid, &creation_time) != 1) {
    return std::unexpected(std::string("The expected core process is unavailable on this platform."));
  }
  return ProcessIdentity{creation_time, pid};
}

bool core_process_alive(std::uint64_t creation_time, std::uint32_t pid) {
  if (pid < 2) return false;
  const auto stat = read_proc_stat(pid);
  // A start time that differs from the recorded one means the pid now names another process; state
  // Z (zombie) or X (dead) counts as not alive even when the time matches.
  return stat && stat->start_time == creation_time && stat->state != 'Z' && stat->state != 'X';
}

}  // namespace corvane::core
