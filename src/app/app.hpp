#pragma once
// The application handle: what every command and task holds to reach the shell,
// the managed state and the async runtime.
#include <memory>

#include "async/async_runtime.hpp"
#include "app/shell_interface.hpp"
#include "app/state_store.hpp"

namespace corvane {

class App {
 public:
  App(std::shared_ptr<ShellInterface> shell, std::shared_ptr<AsyncRuntime> runtime)
      : runtime_(std::move(runtime)), shell_(std::move(shell)) {}

  ShellInterface& shell() const { return *shell_; }
  StateStore& state() { return state_; }
  const StateStore& state() const { return state_; }
  AsyncRuntime& runtime() const { return *runtime_; }

 private:
  // Declared first so it is destroyed last: the managed state may hold tasks
  // waiting on locks, and their destruction still needs the runtime's context.
  std::shared_ptr<AsyncRuntime> runtime_;
  std::shared_ptr<ShellInterface> shell_;
  StateStore state_;
};

using AppHandle = std::shared_ptr<App>;

}  // namespace corvane
