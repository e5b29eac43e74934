#pragma once
// The registry of in-flight core requests: request id -> the sending side of its
// one-shot cancel signal. A fired signal is taken out of its entry; the entry
// stays until its own request removes it.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "async/guarded.hpp"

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
  friend std::pair<CancelSignal, class CancelWaiter> make_cancel_signal();
  explicit CancelSignal(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::CancelState> state_;
};

// The request's side: completes once the signal fired.
class CancelWaiter {
 public:
  CancelWaiter(CancelWaiter&&) noexcept = default;
  CancelWaiter& operator=(CancelWaiter&&) noexcept = default;
  ~CancelWaiter();
  boost::asio::awaitable<void> wait();

 private:
  friend std::pair<CancelSignal, CancelWaiter> make_cancel_signal();
  explicit CancelWaiter(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::CancelState> state_;
};

std::pair<CancelSignal, CancelWaiter> make_cancel_signal();

struct CancelRegistry {
  std::map<std::uint64_t, std::optional<CancelSignal>> entries;
};

// Fires every registered signal; the entries stay.
void cancel_all_core_requests(Guarded<CancelRegistry>& registry);

// Removes the id's entry and discards its signal if it still holds one.
void unregister_core_request(Guarded<CancelRegistry>& registry, std::uint64_t request_id);

}  // namespace corvane::core
