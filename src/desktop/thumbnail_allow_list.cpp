/*
 * Normalises story-image URLs and keeps a mutex-guarded list of them in insertion order. add,
 * contains and size each take the same lock, and the deque and the set always hold the same
 * addresses.
 */
#include "desktop/thumbnail_allow_list.hpp"

#include "text/white_space.hpp"
#include "url/url.hpp"

namespace corvane::thumbnails {

std::optional<std::string> normalize_image_url(std::string_view text) {
  const auto trimmed = text::trim_white_space(text);
  auto parsed = url::parse(trimmed);
  if (!parsed) return std::nullopt;
  if (parsed->scheme() != "http") return parsed->href();
  // Same authority, path and query under the secure scheme; its default port drops out.
  const std::string href = parsed->href();
  auto secure = url::parse("https" + href.substr(4));
  if (!secure) return std::nullopt;
  return secure->href();
}

void ThumbnailAllowList::add(const std::vector<std::string>& addresses) {
  std::lock_guard lock(mutex_);
  for (const auto& address : addresses) {
    if (members_.contains(address)) continue;
    // Eviction happens only when a new address arrives at capacity, so the list never grows past
    // 4,096. A repeat within one batch is caught by the contains check above.
    if (order_.size() >= kCapacity) {
      members_.erase(order_.front());
      order_.pop_front();
    }
    order_.push_back(address);
    members_.insert(address);
  }
}

bool ThumbnailAllowList::contains(std::string_view address) const {
  std::lock_guard lock(mutex_);
  // The set is keyed by std::string, so the view is copied for the lookup.
  return members_.contains(std::string(address));
}

std::size_t ThumbnailAllowList::size() const {
  std::lock_guard lock(mutex_);
  return order_.size();
}

ThumbnailAllowList& thumbnail_allow_list() {
  static ThumbnailAllowList list;
  return list;
}

}  // namespace corvane::thumbnails
