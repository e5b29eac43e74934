/*
 * Keeps only the newest bytes: append drops the oldest from the front, and readers take a copy
 * under the same mutex.
 */
#include "core/stderr_ring.hpp"

#include "text/utf8.hpp"

namespace corvane::core {

void StderrRing::append(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  // A chunk at least as long as the ring replaces the whole tail with its own last bytes.
  if (bytes.size() >= kStderrRingBytes) {
    bytes_.assign(bytes.substr(bytes.size() - kStderrRingBytes));
    return;
  }
  bytes_.append(bytes);
  if (bytes_.size() > kStderrRingBytes) bytes_.erase(0, bytes_.size() - kStderrRingBytes);
}

std::string StderrRing::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::string StderrRing::text() const { return text::utf8_lossy(bytes()); }

}  // namespace corvane::core
