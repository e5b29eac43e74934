#pragma once
// The story-image addresses that news thumbnails may be fetched from: filled from
// the core's successful news answers, tested by the thumbnail command. Kept in
// the order of first insertion, without duplicates, at most 4,096 addresses.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace corvane::thumbnails {

// Trimmed, parsed as an absolute URL, "http" made "https", serialised; nothing
// when the text is not a URL.
std::optional<std::string> normalize_image_url(std::string_view text);

class ThumbnailAllowList {
 public:
  static constexpr std::size_t kCapacity = 4096;

  // Each address not yet present is appended; the oldest goes first when full.
  void add(const std::vector<std::string>& addresses);
  bool contains(std::string_view address) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> order_;
  std::unordered_set<std::string> members_;
};

// The process-wide list.
ThumbnailAllowList& thumbnail_allow_list();

}  // namespace corvane::thumbnails
