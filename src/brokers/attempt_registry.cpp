/*
 * Keeps the running broker logins in a map under a poisonable mutex, with a watermark at or below
 * which request ids are refused. A BrokerAttempt releases its entry when destroyed. If the mutex
 * is busy at that moment, the release is queued under a second mutex and handled by the next
 * holder, so destruction never blocks. Every locked operation except the watermark read drains
 * that queue before it uses the map.
 */
#include "brokers/attempt_registry.hpp"

#include <algorithm>

namespace corvane::brokers {

BrokerAttempt::BrokerAttempt(BrokerAttempt&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)), request_id_(other.request_id_), flag_(other.flag_) {}

BrokerAttempt::~BrokerAttempt() {
  if (registry_) registry_->release(request_id_, flag_);
}

void BrokerAttemptRegistry::release(std::uint64_t request_id, const CancelFlag& flag) {
  // The flag is set before any locking, so a watchdog sharing it sees the end even when removing
  // the entry is deferred.
  flag->store(true);
  // A release never waits: the attempt may end on a runtime worker while a
  // save holds the lock across a keyring call. Then the next holder removes it.
  auto guard = mutex_.try_lock();
  if (guard) {
    drain_deferred_releases();
    // The entry is erased only when its flag is this attempt's flag. A release therefore never
    // removes a later attempt that registered the same id again.
    if (auto found = running_.find(request_id); found != running_.end() && found->second == flag) {
      running_.erase(found);
    }
    return;
  }
  // On a poisoned lock the entry is left in place and nothing is queued.
  if (guard.error() == secrets::PoisonableMutex::Busy::Poisoned) return;
  std::lock_guard deferred(deferred_mutex_);
  deferred_.emplace_back(request_id, flag);
}

void BrokerAttemptRegistry::drain_deferred_releases() {
  std::vector<std::pair<std::uint64_t, CancelFlag>> pending;
  {
    std::lock_guard deferred(deferred_mutex_);
    pending.swap(deferred_);
  }
  for (const auto& [request_id, flag] : pending) {
    if (auto found = running_.find(request_id); found != running_.end() && found->second == flag) {
      running_.erase(found);
    }
  }
}

std::expected<BrokerAttempt, std::string> BrokerAttemptRegistry::register_attempt(std::uint64_t request_id) {
  auto guard = mutex_.lock();
  if (!guard) return std::unexpected(std::string(kBrokerLoginUnavailable));
  drain_deferred_releases();
  // Example: with the watermark at 7, ids 0 through 7 are refused, and 8 is accepted unless it is
  // already running.
  if (request_id == 0 || request_id <= cancelled_watermark_ || running_.contains(request_id)) {
    return std::unexpected(std::string(kAttemptRefused));
  }
  auto flag = std::make_shared<std::atomic<bool>>(false);
  running_.emplace(request_id, flag);
  return BrokerAttempt(*this, request_id, std::move(flag));
}

std::expected<void, std::string> BrokerAttemptRegistry::cancel(std::uint64_t request_id) {
  auto guard = mutex_.lock();
  if (!guard) return std::unexpected(std::string(kBrokerLoginUnavailable));
  drain_deferred_releases();
  // The watermark only rises, so cancelling 3 after 9 keeps 9. Cancelling an id before it
  // registers makes its later registration fail.
  cancelled_watermark_ = std::max(cancelled_watermark_, request_id);
  if (auto found = running_.find(request_id); found != running_.end()) found->second->store(true);
  return {};
}

void BrokerAttemptRegistry::cancel_all() {
  auto guard = mutex_.lock();
  if (!guard) return;
  drain_deferred_releases();
  for (auto& [request_id, flag] : running_) flag->store(true);
}

std::expected<void, std::string> BrokerAttemptRegistry::commit(
    const BrokerAttempt& attempt, const std::function<std::expected<void, std::string>()>& save) {
  auto guard = mutex_.lock();
  if (!guard) return std::unexpected(std::string(kBrokerLoginUnavailable));
  drain_deferred_releases();
  // The cancel check runs under the same lock as cancel. A cancel therefore either lands before
  // the save and refuses it, or waits until the save has ended.
  if (auto cancelled = check_attempt_cancelled(attempt); !cancelled) return cancelled;
  // An exception from the save unwinds through the guard and poisons the lock.
  return save();
}

std::expected<std::vector<std::uint64_t>, std::string> BrokerAttemptRegistry::running_ids() {
  auto guard = mutex_.lock();
  if (!guard) return std::unexpected(std::string(kBrokerLoginUnavailable));
  drain_deferred_releases();
  std::vector<std::uint64_t> ids;
  for (const auto& entry : running_) ids.push_back(entry.first);
  return ids;
}

std::expected<std::uint64_t, std::string> BrokerAttemptRegistry::cancelled_watermark() {
  auto guard = mutex_.lock();
  if (!guard) return std::unexpected(std::string(kBrokerLoginUnavailable));
  // Nothing is drained here, since the deferred queue never touches the watermark.
  return cancelled_watermark_;
}

BrokerAttemptRegistry& broker_attempt_registry() {
  static BrokerAttemptRegistry registry;
  return registry;
}

std::expected<BrokerAttempt, std::string> register_broker_attempt(std::uint64_t request_id) {
  return broker_attempt_registry().register_attempt(request_id);
}

void cancel_all_broker_logins() { broker_attempt_registry().cancel_all(); }

std::expected<void, std::string> check_attempt_cancelled(const BrokerAttempt& attempt) {
  if (attempt.cancelled()) return std::unexpected(std::string(kAttemptCancelled));
  return {};
}

}  // namespace corvane::brokers
