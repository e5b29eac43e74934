#pragma once
// An application handle over a recording headless shell and a real async runtime,
// and a way to wait for a command's one answer.
#include <chrono>
#include <future>
#include <memory>

#include "app/app.hpp"
#include "support/headless_shell.hpp"
#include "commands/dispatch.hpp"

namespace corvane::test {

struct TestApp {
  std::shared_ptr<HeadlessShell> shell = std::make_shared<HeadlessShell>();
  AppHandle app = std::make_shared<App>(shell, std::make_shared<AsyncRuntime>(2, 8));

  std::vector<ShellCall> calls_of(ShellCall::Kind kind) const {
    std::vector<ShellCall> found;
    for (auto& call : shell->calls()) {
      if (call.kind == kind) found.push_back(call);
    }
    return found;
  }
};

// A call whose answer lands in a future.
struct PendingCall {
  std::shared_ptr<std::promise<commands::CommandOutcome>> promise = std::make_shared<std::promise<commands::CommandOutcome>>();
  std::future<commands::CommandOutcome> future = promise->get_future();

  commands::CommandCall make(std::string name, std::string_view args_json, std::string label = "main") {
    auto args = commands::parse_command_args(args_json);
    return commands::CommandCall{name, std::move(label), args ? std::move(*args) : commands::ParsedArgs{},
                                 commands::CommandResponder(name, [p = promise](commands::CommandOutcome o) {
                                   p->set_value(std::move(o));
                                 })};
  }
  commands::CommandOutcome wait() {
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      return std::unexpected(corvane::PageJson("no answer"));
    }
    return future.get();
  }
};

}  // namespace corvane::test
