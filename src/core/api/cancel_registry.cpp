#include "core/api/cancel_registry.hpp"

#include <atomic>
#include <vector>

#include "async/async_notify.hpp"

namespace corvane::core {
namespace detail {

struct CancelState {
  AsyncLatch fired;
  std::atomic<bool> listening{true};
};

}  // namespace detail

bool CancelSignal::fire() {
  state_->fired.set();
  return state_->listening.load();
}

CancelWaiter::~CancelWaiter() {
  if (state_) state_->listening.store(false);
}

boost::asio::awaitable<void> CancelWaiter::wait() { co_await state_->fired.wait(); }

std::pair<CancelSignal, CancelWaiter> make_cancel_signal() {
  auto state = std::make_shared<detail::CancelState>();
  return {CancelSignal(state), CancelWaiter(state)};
}

void cancel_all_core_requests(Guarded<CancelRegistry>& registry) {
  std::vector<CancelSignal> signals;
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

}  // namespace corvane::core
