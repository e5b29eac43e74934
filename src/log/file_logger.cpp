#include "log/file_logger.hpp"

#include <atomic>
#include <mutex>

#include "diag/redact.hpp"
#include "platform/log_file.hpp"

namespace corvane::log {
namespace {

std::atomic<const std::filesystem::path*> g_app_log_dir{nullptr};  // set once, never freed

std::atomic<std::uint64_t> g_next_logger_id{1};

// Bumped by every rotation: a thread whose handle is older reopens app.log before it
// writes, so no thread keeps appending to the moved generation.
std::atomic<std::uint64_t> g_rotations{0};

std::mutex& rotation_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

struct ThreadHandle {
  std::uint64_t owner = 0;
  std::uint64_t generation = 0;
  std::filesystem::path path;
  platform::LogFile file;
};

thread_local ThreadHandle t_handle;  // closed when the thread ends

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    default:
      return "INFO";
  }
}

void reopen(ThreadHandle& handle) {
  handle.generation = g_rotations.load(std::memory_order_acquire);
  handle.file = platform::LogFile::open_append(handle.path);
}

// Moves app.log aside when the handle's file is the one at the path and has grown past
// the limit; another thread may have done it first, then only this handle reopens.
void rotate_if_full(ThreadHandle& handle) {
  const auto mine = handle.file.identity();
  if (!mine || mine->size <= kAppLogRotateAboveBytes) return;
  {
    const std::lock_guard lock(rotation_mutex());
    const auto at_path = platform::identity_at(handle.path);
    if (at_path && at_path->same_file(*mine)) {
      platform::rotate_log_file(handle.path);
      g_rotations.fetch_add(1, std::memory_order_acq_rel);
    }
  }
  reopen(handle);
}

}  // namespace

bool set_app_log_dir(std::filesystem::path dir) {
  auto* value = new std::filesystem::path(std::move(dir));
  const std::filesystem::path* expected = nullptr;
  if (g_app_log_dir.compare_exchange_strong(expected, value, std::memory_order_acq_rel)) return true;
  delete value;
  return false;
}

std::optional<std::filesystem::path> app_log_dir() {
  const auto* dir = g_app_log_dir.load(std::memory_order_acquire);
  if (dir == nullptr) return std::nullopt;
  return *dir;
}

std::string format_app_log_line(std::chrono::system_clock::time_point when, Level level, std::string_view target,
                                 std::string_view redacted_message) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  std::string line = "ts=" + std::to_string(seconds < 0 ? 0 : seconds);
  line.append(" ").append(level_name(level)).append(" [").append(target).append("] ");
  line.append(redacted_message).append("\n");
  return line;
}

FileLogger::FileLogger() : FileLogger([] { return std::chrono::system_clock::now(); }, &app_log_dir) {}

FileLogger::FileLogger(Clock clock, DirectorySource directory)
    : clock_(std::move(clock)),
      directory_(std::move(directory)),
      id_(g_next_logger_id.fetch_add(1, std::memory_order_relaxed)) {}

bool FileLogger::enabled(Level level, std::string_view target) const {
  const bool level_written = level == Level::Error || level == Level::Warn || level == Level::Info;
  return level_written && target != kTargetAudit;
}

void FileLogger::write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level, target)) return;
  try {
    ThreadHandle& handle = t_handle;
    if (handle.owner != id_ || handle.generation != g_rotations.load(std::memory_order_acquire)) {
      handle.file.close();
    }
    if (!handle.file.is_open()) {
      const auto dir = directory_();
      if (!dir) return;  // no logs directory yet: the record is lost
      handle.owner = id_;
      handle.path = *dir / kAppLogFileName;
      reopen(handle);
      if (!handle.file.is_open()) return;  // tried again with the next record
    }
    rotate_if_full(handle);
    handle.file.append(format_app_log_line(clock_(), level, target, diag::redact_secret_tokens(message)));
  } catch (...) {
    // A record that cannot be built (out of memory) is lost like one that cannot be written.
  }
}

}  // namespace corvane::log
