#pragma once
// The process's log sink: records at Info and above, except the audit target, go to
// app.log in the logs directory as "ts=<unix seconds> LEVEL [target] <message>" with
// the message redacted. Each thread appends through its own handle; the file is moved
// once to app.log.1 when it has grown past 512000 bytes.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "log/log.hpp"

namespace corvane::log {

inline constexpr std::uintmax_t kAppLogRotateAboveBytes = 512000;
inline constexpr std::string_view kAppLogFileName = "app.log";

// The logs directory app.log lives in. Write-once: answers false, keeping the first
// value, when it was already set. Until it is set no record reaches a file.
bool set_app_log_dir(std::filesystem::path dir);
std::optional<std::filesystem::path> app_log_dir();

// "ts=<seconds> <LEVEL> [<target>] <message>" and a line feed; seconds are 0 before 1970.
std::string format_app_log_line(std::chrono::system_clock::time_point when, Level level, std::string_view target,
                                 std::string_view redacted_message);

class FileLogger : public Sink {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  using DirectorySource = std::function<std::optional<std::filesystem::path>()>;

  // The system clock and the process's app-log directory.
  FileLogger();
  // Another clock or directory source, for tests.
  FileLogger(Clock clock, DirectorySource directory);

  bool enabled(Level level, std::string_view target) const override;
  void write(Level level, std::string_view target, std::string_view message) override;
  void flush() override {}  // every line is written unbuffered

 private:
  Clock clock_;
  DirectorySource directory_;
  std::uint64_t id_;  // tells this logger's per-thread handles from another's
};

}  // namespace corvane::log
