#pragma once
// What the diagnostic report keeps for one launch: the last eight previews the
// user can still export, and the files saved from them, which alone may be
// revealed. A new launch (a new application state) starts with neither.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace corvane::diagnostics {

inline constexpr std::size_t kPreviewCapacity = 8;

struct PendingPreview {
  std::string id;
  std::string ref;
  std::string text;
  std::uint64_t app_events = 0;
  std::uint64_t core_lines = 0;
};

class PreviewStore {
 public:
  // Keeps the newest eight; exporting never removes one.
  void push(PendingPreview preview);
  std::optional<PendingPreview> find(std::string_view id) const;

 private:
  mutable std::mutex mutex_;
  std::deque<PendingPreview> previews_;
};

// Two paths name the same file when their components match: "a//./b" is "a/b".
// The root counts as a component, so a relative path never matches an absolute one.
bool same_path_components(const std::filesystem::path& a, const std::filesystem::path& b);

class SavedFiles {
 public:
  void remember(const std::filesystem::path& path);
  bool contains(const std::filesystem::path& path) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> paths_;
};

struct DiagnosticReportRecords {
  PreviewStore previews;
  SavedFiles saved_files;
};

void register_report_records(StateStore& store);
// Throws std::logic_error before the set-up has registered it.
DiagnosticReportRecords& report_records(const AppHandle& app);

}  // namespace corvane::diagnostics
