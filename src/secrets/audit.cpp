/*
 * Records each audit event three ways. It writes a log line under the audit target and a
 * diagnostic line tagged "auth" or "key". When audit_log_dir() yields a directory, it also appends
 * "ts=<seconds> event detail" to audit.log there.
 */
#include "text/concat.hpp"
#include "secrets/audit.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "app/audit_dir.hpp"
#include "diag/diagnostic_log.hpp"
#include "log/log.hpp"

namespace corvane::secrets {
namespace {

long long unix_seconds_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A clock set before the epoch gives 0 rather than a negative timestamp.
  return seconds < 0 ? 0 : seconds;
}

// Creates the directory and its missing parents with mode 0700.
void create_private_dirs(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    // mkdir's result is not checked, so parts that already exist are passed over; if the directory
    // still cannot hold the file, append_line's open fails and the line is not written.
    mkdir(partial.c_str(), 0700);
  }
}

// One write() per line with O_APPEND, so concurrent writers never interleave
// inside a line.
void append_line(const std::filesystem::path& file, const std::string& line) {
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t written;
  do {
    written = write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  close(fd);
}

}  // namespace

std::string_view audit_category(std::string_view event) {
  for (std::string_view prefix : {"sign", "session", "account", "swift_session"}) {
    // This is a prefix match, so "session_end" and "signin" both count as auth, and every other
    // event is key.
    if (event.starts_with(prefix)) return "auth";
  }
  return "key";
}

std::string audit_line(long long unix_seconds, std::string_view event, std::string_view detail) {
  return text::concat("ts=", std::to_string(unix_seconds), " ", event, " ", detail, "\n");
}

void audit_event(std::string_view event, std::string_view detail) {
  log::info(log::kTargetAudit, text::concat(event, " ", detail));
  diag::append_diagnostic_line(audit_category(event), event, detail);
  const auto dir = audit_log_dir();
  if (!dir) return;
  create_private_dirs(*dir);
  append_line(*dir / "audit.log", audit_line(unix_seconds_now(), event, detail));
}

}  // namespace corvane::secrets
