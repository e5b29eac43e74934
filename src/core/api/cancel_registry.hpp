#pragma once
// The registry of in-flight core requests: request id -> the sending side of its
// one-shot cancel signal. A fired signal is taken out of its entry; the entry
// stays until its own request removes it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "app/app.hpp"
#include "async/guarded.hpp"
#include "core/loopback/exchange_abort.hpp"

namespace corvane::core {

namespace detail {
struct CancelState;
}

// The sending side: fires once.
class CancelSignal {
 public:
  // True when the request was still listening.
  bool fire();

 private:
  friend std::pair<CancelSignal, class CancelWaiter> make_cancel_signal(std::shared_ptr<ExchangeAbort>);
  explicit CancelSignal(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::CancelState> state_;
};

// The request's side: listening while it lives.
class CancelWaiter {
 public:
  CancelWaiter(CancelWaiter&&) noexcept = default;
  CancelWaiter& operator=(CancelWaiter&&) noexcept = default;
  ~CancelWaiter();
  bool fired() const;

 private:
  friend std::pair<CancelSignal, CancelWaiter> make_cancel_signal(std::shared_ptr<ExchangeAbort>);
  explicit CancelWaiter(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::CancelState> state_;
};

// Firing the signal also ends `exchange`, when given, from the firing thread.
std::pair<CancelSignal, CancelWaiter> make_cancel_signal(std::shared_ptr<ExchangeAbort> exchange = nullptr);

struct CancelRegistry {
  std::map<std::uint64_t, std::optional<CancelSignal>> entries;
};

// Fires every registered signal; the entries stay.
void cancel_all_core_requests(Guarded<CancelRegistry>& registry);

// Removes the id's entry and discards its signal if it still holds one.
void unregister_core_request(Guarded<CancelRegistry>& registry, std::uint64_t request_id);

// The registry's place in the managed state, registered by the set-up; the
// lookup throws std::logic_error before that.
void register_cancel_registry(StateStore& store);
Guarded<CancelRegistry>& cancel_registry(const AppHandle& app);

}  // namespace corvane::core
