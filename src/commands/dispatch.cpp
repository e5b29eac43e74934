#include "commands/dispatch.hpp"

#include "async/async_runtime.hpp"
#include "async/task_strand.hpp"
#include "commands/command_table.hpp"

namespace corvane::commands {
namespace {

CommandOutcome not_available(std::string_view name) {
  return std::unexpected(PageJson(std::string(name) + " is not available in this build."));
}

// Reads the arguments and runs a sync body, turning an escaped exception into the
// unexpected-failure answer.
void run_sync(const AppHandle& app, const CommandSpec& spec, SyncBody body, CommandCall& call) {
  try {
    auto args = read_command_args(spec, call.args);
    if (!args) {
      call.responder.answer(std::unexpected(PageJson(args.error())));
      return;
    }
    call.responder.answer(body ? body(CommandContext{app, call.window_label, std::move(*args)}) : not_available(spec.name));
  } catch (const std::exception& e) {
    call.responder.fail_unexpectedly(e.what());
  }
}

boost::asio::awaitable<void> run_async(AppHandle app, const CommandSpec* spec, AsyncBody body, CommandCall call) {
  try {
    auto args = read_command_args(*spec, call.args);
    if (!args) {
      call.responder.answer(std::unexpected(PageJson(args.error())));
      co_return;
    }
    if (!body) {
      call.responder.answer(not_available(spec->name));
      co_return;
    }
    // A named context: g++ 12 destroys a temporary argument of a co_await twice.
    CommandContext context{app, call.window_label, std::move(*args)};
    auto outcome = co_await body(std::move(context));
    call.responder.answer(std::move(outcome));
  } catch (const std::exception& e) {
    call.responder.fail_unexpectedly(e.what());
  }
}

// The page's road to the core: the whole command, its exchange included, runs
// on one thread, so its answer crosses no more threads than the call itself.
bool runs_on_exchange_lane(std::string_view name) { return name == "core_request"; }

}  // namespace

std::string not_found_error(std::string_view name) { return "Command " + std::string(name) + " not found"; }

bool dispatch_command(const AppHandle& app, CommandCall&& call, const CommandBodies& bodies) {
  const CommandSpec* spec = find_command(call.name);
  if (!spec) return false;
  const auto found = bodies.find(spec->name);
  if (spec->mode == CommandMode::Sync) {
    SyncBody body = nullptr;
    if (found != bodies.end()) {
      if (const auto* sync = std::get_if<SyncBody>(&found->second)) body = *sync;
    }
    CommandCall owned = std::move(call);
    run_sync(app, *spec, body, owned);
    return true;
  }
  AsyncBody body = nullptr;
  if (found != bodies.end()) {
    if (const auto* async = std::get_if<AsyncBody>(&found->second)) body = *async;
  }
  if (runs_on_exchange_lane(spec->name)) {
    app->runtime().spawn_on_exchange_lane(run_async(app, spec, body, std::move(call)));
  } else {
    spawn_on_own_strand(app->runtime(), run_async(app, spec, body, std::move(call)));
  }
  return true;
}

}  // namespace corvane::commands
