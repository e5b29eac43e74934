#pragma once
// A mutex that remembers a holder ending abnormally: when an exception
// unwinds through a guard, the mutex is poisoned and every later acquisition
// fails for the rest of the process, since what it protects may be half done.
#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <optional>

namespace corvane::secrets {

class PoisonableMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept = default;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) owner_->poisoned_ = true;
    }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}
    Guard(PoisonableMutex& owner, std::try_to_lock_t)
        : owner_(&owner), lock_(owner.mutex_, std::try_to_lock), exceptions_at_entry_(std::uncaught_exceptions()) {}
    PoisonableMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  // Waits for the mutex; nothing when it is poisoned.
  std::optional<Guard> lock() {
    Guard guard(*this);
    if (poisoned_) return std::nullopt;
    return guard;
  }

  enum class Busy { Held, Poisoned };
  // Takes the mutex only when it is free at once: Held when another holder has
  // it, Poisoned when it is poisoned.
  std::expected<Guard, Busy> try_lock() {
    Guard guard(*this, std::try_to_lock);
    if (!guard.lock_.owns_lock()) return std::unexpected(poisoned_ ? Busy::Poisoned : Busy::Held);
    if (poisoned_) return std::unexpected(Busy::Poisoned);
    return guard;
  }

  bool poisoned() const { return poisoned_; }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

}  // namespace corvane::secrets
