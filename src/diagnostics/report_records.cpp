/*
 * Keeps per-launch diagnostic records behind one mutex each. These are a bounded queue of previews
 * looked up by id, and a list of saved paths compared component by component. Both live in the
 * application's state store, added by register_report_records and fetched with report_records.
 */
#include "diagnostics/report_records.hpp"

#include <algorithm>

namespace corvane::diagnostics {
namespace {

// Splits on '/', dropping empty and "." parts, with a leading root as its own component. ".." is
// kept, so "a/../b" does not match "b". For example, "/x//./y" gives {"/", "x", "y"}.
std::vector<std::string> components(const std::filesystem::path& path) {
  const std::string& text = path.native();
  std::vector<std::string> parts;
  if (text.starts_with('/')) parts.emplace_back("/");
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view part = std::string_view(text).substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

}  // namespace

void PreviewStore::push(PendingPreview preview) {
  std::lock_guard lock(mutex_);
  previews_.push_back(std::move(preview));
  while (previews_.size() > kPreviewCapacity) previews_.pop_front();
}

std::optional<PendingPreview> PreviewStore::find(std::string_view id) const {
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(previews_.begin(), previews_.end(), [&](const auto& p) { return p.id == id; });
  if (found == previews_.end()) return std::nullopt;
  // A copy is returned, so the caller keeps it after the lock is released.
  return *found;
}

bool same_path_components(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a) == components(b);
}

void SavedFiles::remember(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  // A path whose components match one already stored is not added again.
  if (std::none_of(paths_.begin(), paths_.end(), [&](const auto& p) { return same_path_components(p, path); })) {
    paths_.push_back(path);
  }
}

bool SavedFiles::contains(const std::filesystem::path& path) const {
  std::lock_guard lock(mutex_);
  return std::any_of(paths_.begin(), paths_.end(), [&](const auto& p) { return same_path_components(p, path); });
}

void register_report_records(StateStore& store) { store.manage(std::make_shared<DiagnosticReportRecords>()); }

DiagnosticReportRecords& report_records(const AppHandle& app) {
  return app->state().require<DiagnosticReportRecords>();
}

}  // namespace corvane::diagnostics
