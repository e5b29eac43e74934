#pragma once
// The diagnostic log: short time-stamped lines "<local time> <category> <event>[ <detail>]"
// kept in a bounded in-memory ring and appended to app-events.log, which is moved
// once to app-events.log.1 when it has grown past 512000 bytes.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::diag {

inline constexpr std::size_t kDiagnosticRingCapacity = 500;
inline constexpr std::uintmax_t kDiagnosticLogRotateAboveBytes = 512000;

// Appends a line to the process's diagnostic ring and, once its path is set, to the
// log file. The detail is redacted; an empty detail adds nothing. Never fails; file
// errors are ignored (the line stays in the ring). Callable from any thread.
void append_diagnostic_line(std::string_view category, std::string_view event, std::string_view detail);
void set_diagnostic_log_path(std::filesystem::path path);
std::optional<std::filesystem::path> diagnostic_log_path();
// The ring's lines, oldest first.
std::vector<std::string> diagnostic_ring_snapshot();

// "%Y-%m-%d %H:%M:%S" in local time (TZ honoured).
std::string format_local_time(std::chrono::system_clock::time_point when);

// The line itself, without a line feed: time, category, event and, when a non-empty
// detail is given, a space and the detail redacted with the given home directory.
std::string build_diagnostic_line(std::string_view local_time, std::string_view category, std::string_view event,
                                  std::string_view detail, std::optional<std::string_view> home);

// One ring and one log path. The process has one (behind the functions above);
// tests and benchmarks own theirs. Every instance shares one process-wide file lock,
// so two writers can never both rotate the same file.
class DiagnosticLog {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  DiagnosticLog();  // the system clock
  explicit DiagnosticLog(Clock clock);

  void append(std::string_view category, std::string_view event, std::string_view detail) noexcept;
  void set_path(std::filesystem::path path);
  std::optional<std::filesystem::path> path() const;
  std::vector<std::string> ring_snapshot() const;

 private:
  void append_to_file(const std::string& line) const noexcept;

  Clock clock_;
  mutable std::mutex ring_mutex_;
  std::deque<std::string> ring_;
  mutable std::mutex path_mutex_;
  std::optional<std::filesystem::path> path_;
};

}  // namespace corvane::diag
