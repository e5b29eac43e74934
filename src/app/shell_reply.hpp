#pragma once
// The answer of a shell request that finishes later, on whatever thread the shell
// runs it. Copies share one answer: the first call delivers it, later calls are
// ignored, and when the last copy goes away unanswered (the shell dropped the
// request, e.g. while closing) the receiver hears that as a lost answer.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace corvane {

template <class T>
class ShellReply {
 public:
  // Receives the answer, or nothing when the request was dropped unanswered.
  using Receiver = std::function<void(std::optional<T>)>;

  explicit ShellReply(Receiver receiver) : state_(std::make_shared<State>(std::move(receiver))) {}

  void operator()(T value) const { state_->deliver(std::optional<T>(std::move(value))); }

 private:
  struct State {
    explicit State(Receiver r) : receiver(std::move(r)) {}
    ~State() { deliver(std::nullopt); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    void deliver(std::optional<T> value) {
      if (answered.exchange(true)) return;
      if (receiver) receiver(std::move(value));
    }
    Receiver receiver;
    std::atomic<bool> answered{false};
  };
  std::shared_ptr<State> state_;
};

}  // namespace corvane
