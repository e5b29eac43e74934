/*
 * Keeps one process-wide logs directory behind a mutex. The first value recorded is kept for the
 * life of the process. The data directory is derived from that logs directory on each request.
 */
#include "app/audit_dir.hpp"

#include <mutex>
#include <utility>

namespace corvane {
namespace {

struct AuditDirectoryCell {
  std::mutex lock;
  std::optional<std::filesystem::path> logs_dir;
};

AuditDirectoryCell& cell() {
  static AuditDirectoryCell instance;
  return instance;
}

}  // namespace

bool record_data_logs_dir(std::filesystem::path logs_dir) {
  auto& audit = cell();
  std::lock_guard guard(audit.lock);
  // A second recording is ignored and reported as false, so readers never see the value change.
  if (audit.logs_dir) return false;
  audit.logs_dir = std::move(logs_dir);
  return true;
}

std::optional<std::filesystem::path> audit_log_dir() {
  auto& audit = cell();
  std::lock_guard guard(audit.lock);
  return audit.logs_dir;
}

std::optional<std::filesystem::path> recorded_data_dir() {
  auto logs_dir = audit_log_dir();
  if (!logs_dir) return std::nullopt;
  // A trailing "/" leaves an empty file name; the data directory is still one level up.
  if (!logs_dir->has_filename()) return logs_dir->parent_path().parent_path();
  return logs_dir->parent_path();
}

}  // namespace corvane
