#pragma once
// A value reachable only under its own mutual-exclusion lock. Sections run
// under the lock must not throw and must not wait.
#include <mutex>
#include <utility>

namespace corvane {

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  template <class F>
  decltype(auto) with(F&& section) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(section)(value_);
  }

  template <class F>
  decltype(auto) with(F&& section) const {
    std::lock_guard lock(mutex_);
    return std::forward<F>(section)(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_;
};

}  // namespace corvane
