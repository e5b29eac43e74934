#pragma once
// The last 32768 bytes the core wrote to standard error during one launch.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace corvane::core {

inline constexpr std::size_t kStderrRingBytes = 32768;

class StderrRing {
 public:
  void append(std::string_view bytes);
  std::string bytes() const;
  // The bytes as text, ill-formed UTF-8 replaced by U+FFFD.
  std::string text() const;

 private:
  mutable std::mutex mutex_;
  std::string bytes_;  // under mutex_
};

}  // namespace corvane::core
