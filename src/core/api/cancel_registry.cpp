/*
 * Pairs a cancel signal with a waiter over one shared state. Firing marks the state fired, aborts
 * the attached exchange if there is one, and reports whether the waiter still listens, which stops
 * once the waiter is destroyed. The registry helpers either drain every stored signal under the
 * guard and fire them outside it, or drop one entry by its request id.
 */
#include "core/api/cancel_registry.hpp"

#include <atomic>
#include <vector>

namespace corvane::core {
namespace detail {

struct CancelState {
  std::atomic<bool> fired{false};
  // listening starts true and turns false only when the waiter is destroyed.
  std::atomic<bool> listening{true};
  std::shared_ptr<ExchangeAbort> exchange;
};

}  // namespace detail

bool CancelSignal::fire() {
  state_->fired.store(true);
  if (state_->exchange) state_->exchange->abort();
  // The return tells the caller whether a waiter was still listening when the signal fired.
  return state_->listening.load();
}

CancelWaiter::~CancelWaiter() {
  if (state_) state_->listening.store(false);
}

bool CancelWaiter::fired() const { return state_->fired.load(); }

std::pair<CancelSignal, CancelWaiter> make_cancel_signal(std::shared_ptr<ExchangeAbort> exchange) {
  auto state = std::make_shared<detail::CancelState>();
  state->exchange = std::move(exchange);
  return {CancelSignal(state), CancelWaiter(state)};
}

void cancel_all_core_requests(Guarded<CancelRegistry>& registry) {
  std::vector<CancelSignal> signals;
  // Signals are moved out and their entries are left empty under the lock, then fired after it, so
  // the aborts run without the registry held.
  registry.with([&](CancelRegistry& r) noexcept {
    for (auto& [id, signal] : r.entries) {
      if (signal) signals.push_back(std::move(*signal));
      signal.reset();
    }
  });
  for (auto& signal : signals) signal.fire();
}

void unregister_core_request(Guarded<CancelRegistry>& registry, std::uint64_t request_id) {
  registry.with([&](CancelRegistry& r) noexcept { r.entries.erase(request_id); });
}

void register_cancel_registry(StateStore& store) { store.manage(std::make_shared<Guarded<CancelRegistry>>()); }

Guarded<CancelRegistry>& cancel_registry(const AppHandle& app) { return app->state().require<Guarded<CancelRegistry>>(); }

}  // namespace corvane::core
