#include "diag/diagnostic_log.hpp"

#include <time.h>

#include "diag/redact.hpp"
#include "platform/log_file.hpp"

namespace corvane::diag {
namespace {

// Held across the size check, the rotation and the append: without it two writers
// could both see the file over the limit, and the second would delete the
// generation the first had just rotated.
// Both are never destroyed: other threads may write lines until the process ends.
std::mutex& file_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

DiagnosticLog& process_log() {
  static auto* log = new DiagnosticLog;
  return *log;
}

}  // namespace

std::string format_local_time(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  ::tzset();  // localtime_r alone does not notice a changed TZ
  struct tm local {};
  if (::localtime_r(&seconds, &local) == nullptr) return "0000-00-00 00:00:00";
  char buffer[64];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(buffer, length);
}

std::string build_diagnostic_line(std::string_view local_time, std::string_view category, std::string_view event,
                                  std::string_view detail, std::optional<std::string_view> home) {
  std::string line;
  line.reserve(local_time.size() + category.size() + event.size() + detail.size() + 3);
  line.append(local_time).append(" ").append(category).append(" ").append(event);
  // The space belongs to the given detail, even when redaction leaves nothing of it.
  if (!detail.empty()) line.append(" ").append(redact_log_text(detail, home));
  return line;
}

DiagnosticLog::DiagnosticLog() : DiagnosticLog([] { return std::chrono::system_clock::now(); }) {}

DiagnosticLog::DiagnosticLog(Clock clock) : clock_(std::move(clock)) {}

void DiagnosticLog::append(std::string_view category, std::string_view event, std::string_view detail) noexcept {
  try {
    const auto home = user_home_text();
    const std::string line = build_diagnostic_line(format_local_time(clock_()), category, event, detail,
                                                   home ? std::optional<std::string_view>(*home) : std::nullopt);
    {
      const std::lock_guard lock(ring_mutex_);
      ring_.push_back(line);
      while (ring_.size() > kDiagnosticRingCapacity) ring_.pop_front();
    }
    append_to_file(line);
  } catch (...) {
    // Out of memory while building the line: a diagnostic line is never worth failing the caller.
  }
}

void DiagnosticLog::append_to_file(const std::string& line) const noexcept {
  try {
    const std::optional<std::filesystem::path> file = path();  // copied: no file work under the path lock
    if (!file) return;
    const std::string with_newline = line + "\n";

    const std::lock_guard lock(file_mutex());
    platform::create_private_directories(file->parent_path());
    if (const auto current = platform::identity_at(*file);
        current && current->size > kDiagnosticLogRotateAboveBytes) {
      platform::rotate_log_file(*file);
    }
    platform::LogFile::open_append(*file).append(with_newline);
  } catch (...) {
    // Only allocation can throw here; file errors are ignored by design.
  }
}

void DiagnosticLog::set_path(std::filesystem::path path) {
  const std::lock_guard lock(path_mutex_);
  path_ = std::move(path);
}

std::optional<std::filesystem::path> DiagnosticLog::path() const {
  const std::lock_guard lock(path_mutex_);
  return path_;
}

std::vector<std::string> DiagnosticLog::ring_snapshot() const {
  const std::lock_guard lock(ring_mutex_);
  return {ring_.begin(), ring_.end()};
}

void append_diagnostic_line(std::string_view category, std::string_view event, std::string_view detail) {
  process_log().append(category, event, detail);
}

void set_diagnostic_log_path(std::filesystem::path path) { process_log().set_path(std::move(path)); }

std::optional<std::filesystem::path> diagnostic_log_path() { return process_log().path(); }

std::vector<std::string> diagnostic_ring_snapshot() { return process_log().ring_snapshot(); }

}  // namespace corvane::diag
