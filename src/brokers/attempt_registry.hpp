#pragma once
// Broker login attempts: a process-wide registry of running logins keyed by the
// request id the web interface chose, cancellation by id or all at once, and
// the commit rule under which a login may save credentials.
//
// The registry lock is held for map and watermark updates and across the one
// credential save of the commit rule, never across a network wait. A save that
// throws poisons it for the rest of the process.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async/poisonable_mutex.hpp"

namespace corvane::brokers {

inline constexpr std::string_view kBrokerLoginUnavailable = "Broker login is unavailable.";
inline constexpr std::string_view kAttemptRefused = "That broker login was cancelled or is already running.";
inline constexpr std::string_view kAttemptCancelled = "Broker login was cancelled.";

// Shared by the registry entry, the attempt and its watchdog; once set, never cleared.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class BrokerAttemptRegistry;

// What a login flow holds while it runs. Its end, by any path (a dropped
// coroutine frame included), releases it: the flag is set and the entry leaves
// the registry.
class BrokerAttempt {
 public:
  BrokerAttempt(BrokerAttempt&& other) noexcept;
  BrokerAttempt& operator=(BrokerAttempt&&) = delete;
  BrokerAttempt(const BrokerAttempt&) = delete;
  ~BrokerAttempt();

  std::uint64_t request_id() const { return request_id_; }
  const CancelFlag& cancel_flag() const { return flag_; }
  bool cancelled() const { return flag_->load(); }

 private:
  friend class BrokerAttemptRegistry;
  BrokerAttempt(BrokerAttemptRegistry& registry, std::uint64_t request_id, CancelFlag flag)
      : registry_(&registry), request_id_(request_id), flag_(std::move(flag)) {}
  BrokerAttemptRegistry* registry_;
  std::uint64_t request_id_;
  CancelFlag flag_;
};

class BrokerAttemptRegistry {
 public:
  // register_broker_attempt: refuses id 0, an id at or below the cancel
  // watermark and an id already running.
  std::expected<BrokerAttempt, std::string> register_attempt(std::uint64_t request_id);

  // broker_auth_cancel: raises the watermark to the id and sets the flag of a
  // running attempt with that id. Waits for a save in progress.
  std::expected<void, std::string> cancel(std::uint64_t request_id);

  // cancel_all_broker_logins: sets every running attempt's flag; the watermark
  // stays and no entry is removed. Does nothing when the lock is poisoned.
  void cancel_all();

  // The commit rule: under the registry lock, refuses a cancelled attempt, then
  // runs the save and answers its result. Blocking; callers run it on the
  // blocking pool.
  std::expected<void, std::string> commit(const BrokerAttempt& attempt,
                                          const std::function<std::expected<void, std::string>()>& save);

  // For checks: the running ids and the watermark (nothing when poisoned).
  std::expected<std::vector<std::uint64_t>, std::string> running_ids();
  std::expected<std::uint64_t, std::string> cancelled_watermark();

 private:
  friend class BrokerAttempt;
  using Guard = secrets::PoisonableMutex::Guard;
  void release(std::uint64_t request_id, const CancelFlag& flag);
  // Removes the entries whose release found the lock held; called with it held.
  void drain_deferred_releases();

  secrets::PoisonableMutex mutex_;
  std::map<std::uint64_t, CancelFlag> running_;  // under mutex_
  std::uint64_t cancelled_watermark_ = 0;        // under mutex_

  std::mutex deferred_mutex_;
  std::vector<std::pair<std::uint64_t, CancelFlag>> deferred_;  // under deferred_mutex_
};

// The process's registry, created on first use.
BrokerAttemptRegistry& broker_attempt_registry();

std::expected<BrokerAttempt, std::string> register_broker_attempt(std::uint64_t request_id);
void cancel_all_broker_logins();

// Nothing, or "Broker login was cancelled." once the attempt's flag is set.
std::expected<void, std::string> check_attempt_cancelled(const BrokerAttempt& attempt);

}  // namespace corvane::brokers
