/*
 * Runs one supervisor task for the core. It launches through CoreLauncher with bounded, spaced
 * retries, publishes the connection and the ready state, and then waits for either the core's exit
 * or a command. An unexpected exit is cleaned up and relaunched unless runs keep ending too soon;
 * a command or a closed channel leads to an ordered shutdown and the end of the task. State
 * changes go through set_core_state, and a cleanup that cannot be proved locks restarts for the
 * rest of the process.
 */
#include "core/core_supervisor.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>

#include "core/loopback/loopback_client.hpp"
#include "log/log.hpp"
#include "text/unicode_text.hpp"
#include "url/url.hpp"

namespace corvane::core {

using namespace boost::asio::experimental::awaitable_operators;
using namespace std::chrono_literals;

namespace {

constexpr auto kShutdownDeadline = 4s;
constexpr std::uint64_t kShutdownReplyLimit = 65536;
constexpr std::size_t kDetailCharacters = 300;

// The timer completes with an error tuple instead of throwing, so cancelling it inside an || race
// stays quiet.
boost::asio::awaitable<void> pause(std::chrono::steady_clock::duration duration) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
}

// The first `count` Unicode scalar values of valid UTF-8.
std::string first_characters(std::string_view text, std::size_t count) {
  // Each step passes one lead byte and its 10xxxxxx continuation bytes; for "aé" a count of 1
  // stops at byte 1, and a count of 2 at byte 3.
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
    do {
      ++end;
    } while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
  }
  return std::string(text.substr(0, end));
}

void clear_connection(CoreRecord& record) {
  record.current_connection.with([](std::optional<CoreConnection>& connection) noexcept { connection.reset(); });
}

// Asks a ready core to shut down; the outcome does not matter, the tree cleanup follows.
boost::asio::awaitable<void> request_shutdown(const CoreConnection& connection) {
  const auto url = url::parse("http://127.0.0.1:" + std::to_string(connection.port) + "/shutdown");
  if (!url) co_return;
  LoopbackRequest request{kShutdownDeadline, "POST", *url, connection, std::nullopt, kShutdownReplyLimit, nullptr};
  co_await send_core_request(std::move(request));
}

// The end of one run of the core: tree cleanup and the closing of its standard
// error must both be proved. Answers the failure text when they are not.
boost::asio::awaitable<std::optional<std::string>> clean_up_after(CoreRecord& record, LaunchedCore& core) {
  // The tree must be gone before standard error is awaited; a failure from either step comes back
  // as the text that locks restarts.
  if (auto failure = co_await terminate_core_tree(record, core.process)) co_return failure;
  auto unclosed = co_await core.stderr_reader.await_closed();
  co_return unclosed;
}

std::string publish_current_tail(CoreRecord& record) {
  // Copies the ring pointer out under the ring lock, then publishes without holding that lock.
  const auto ring = record.stderr_ring.with([](std::shared_ptr<StderrRing>& r) noexcept { return r; });
  return publish_stderr_tail(record, *ring);
}

std::string describe_exit(const CoreProcess& process, ExitWait wait) {
  if (wait == ExitWait::ReportsBroken) return "the process guard's report channel broke";
  if (const auto status = process.exit_status()) return describe_wait_status(*status);
  return "exit status unknown (seen on the pidfd)";
}

}  // namespace

void set_core_state(CoreRecord& record, CoreEventSink& sink, std::string_view state) {
  record.status.with([&](CoreStatus& status) noexcept {
    status.state = std::string(state);
    // Starting and ready clear the last launch error; only ready resets the attempt count, so the
    // count of failed retries stays visible.
    if (state == "starting" || state == "ready") status.launch_error.reset();
    if (state == "ready") status.attempts = 0;
  });
  // Waiters are woken after the status lock is released and before the sink is told, so a woken
  // waiter reads the new state.
  record.state_changed.notify_all();
  sink.on_state(state);
}

void set_launch_error(CoreRecord& record, CoreEventSink& sink, std::string_view text) {
  record.status.with([&](CoreStatus& status) noexcept { status.launch_error = std::string(text); });
  sink.on_launch_error(text);
}

void lock_core_restarts(CoreRecord& record, CoreEventSink& sink, std::string_view detail) {
  // The flag is set before the state changes, so a waiter woken by that change already sees
  // restarts locked.
  record.restarts_locked.store(true);
  set_launch_error(record, sink, detail);
  set_core_state(record, sink, "restart-exhausted");
  sink.emit_event("core://restart-exhausted", {{"detail", std::string(detail)}});
}

std::optional<CoreConnection> current_core_connection(CoreRecord& record) {
  return record.current_connection.with([](std::optional<CoreConnection>& connection) noexcept { return connection; });
}

std::string restart_limit_detail(const std::optional<std::string>& tail) {
  if (tail) {
    std::string_view rest(*tail);
    // Walks the tail backwards one line at a time and quotes the last non-blank line, cut to 300
    // characters; "a\nfatal: x\r\n" gives "fatal: x", because the empty last line is skipped and
    // the \r is dropped.
    while (!rest.empty()) {
      const auto newline = rest.rfind('\n');
      std::string_view line = newline == std::string_view::npos ? rest : rest.substr(newline + 1);
      rest = newline == std::string_view::npos ? std::string_view() : rest.substr(0, newline);
      if (line.ends_with('\r')) line.remove_suffix(1);
      line = text::trim_unicode_space(line);
      if (!line.empty()) return first_characters(line, kDetailCharacters);
    }
  }
  return "Core crashed " + std::to_string(kLaunchAttemptLimit) + "\u00d7; relaunch failed.";
}

boost::asio::awaitable<void> run_core_supervisor(std::shared_ptr<CoreEventSink> sink,
                                                 std::shared_ptr<CoreRecord> record, CommandReceiver commands,
                                                 SupervisorSettings settings, AsyncRuntime& runtime) {
  CoreLauncher launcher(settings.guard_program, runtime);
  // Counts consecutive ready runs that ended before short_run_secs; it carries over from one start
  // to the next.
  std::uint32_t short_runs = 0;
  while (true) {
    // A new start.
    set_core_state(*record, *sink, "starting");
    sink->emit_event("core://starting", PageJson::object());
    std::uint32_t launch_attempts = 0;
    std::optional<std::string> tail_since_starting;
    std::optional<LaunchedCore> core;
    while (!core) {
      auto attempt = co_await launcher.launch(*record, settings.place, settings.launch_id, settings.timing);
      // Keeps the latest tail that any attempt of this start published.
      if (attempt.published_tail) tail_since_starting = attempt.published_tail;
      if (attempt.outcome) {
        core.emplace(std::move(*attempt.outcome));
        break;
      }
      const LaunchError& error = attempt.outcome.error();
      if (error.fatal) {
        log::error(log::kTargetCore, "core launch failed fatally: " + error.message);
        set_launch_error(*record, *sink, error.message);
        // A fatal error ends the task without retrying; the state is restart-exhausted if restarts
        // were locked during the attempt.
        set_core_state(*record, *sink, record->restarts_locked.load() ? "restart-exhausted" : "failed");
        co_return;
      }
      ++launch_attempts;
      log::error(log::kTargetCore,
                 "core start failed (attempt " + std::to_string(launch_attempts) + "): " + error.message);
      record->status.with([&](CoreStatus& status) noexcept { status.attempts = launch_attempts; });
      set_launch_error(*record, *sink, error.message);
      if (launch_attempts < kLaunchAttemptLimit) {
        // The back-off grows linearly: with a launch_retry_secs of 2, the waits are 2 s, 4 s and
        // so on, up to kLaunchAttemptLimit attempts.
        const auto wait = std::chrono::seconds(launch_attempts * settings.timing.launch_retry_secs);
        // A command that arrives during the wait wins the race and ends the task.
        const auto waited = co_await (pause(wait) || commands.receive());
        if (waited.index() == 1) {
          // Stop, or a closed channel, between attempts: no core runs, so say so.
          set_core_state(*record, *sink, "stopped");
          co_return;
        }
        continue;
      }
      // Only a tail published since this start may explain it; an older one
      // would quote a run that is not the one that failed.
      const auto detail = restart_limit_detail(tail_since_starting);
      set_launch_error(*record, *sink, detail);
      set_core_state(*record, *sink, "restart-exhausted");
      sink->emit_event("core://restart-exhausted", {{"detail", detail}});
      co_return;
    }

    // Ready.
    const CoreConnection connection = core->connection;
    // The connection is published before the state says ready, so a waiter that sees ready also
    // finds it.
    record->current_connection.with([&](std::optional<CoreConnection>& current) noexcept { current = connection; });
    set_core_state(*record, *sink, "ready");
    sink->emit_event("core://ready", PageJson::object());
    const auto ready_at = std::chrono::steady_clock::now();

    // No limit here; whichever of exit and command comes first picks the branch, and the other
    // operation is cancelled.
    const auto event = co_await (core->process.wait_exit(std::nullopt) || commands.receive());
    if (event.index() == 0) {
      // Unexpected exit.
      log::error(log::kTargetCore, "core exited unexpectedly: " + describe_exit(core->process, std::get<0>(event)));
      // Cleared first, so no request starts on a connection whose core is gone.
      clear_connection(*record);
      if (auto failure = co_await clean_up_after(*record, *core)) {
        lock_core_restarts(*record, *sink, *failure);
        co_return;
      }
      sink->on_stderr_tail(publish_current_tail(*record));
      const auto ran = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - ready_at);
      // A run of at least short_run_secs resets the count; with 30, runs of 5 s and then 12 s make
      // 2, and a 40 s run makes 0.
      short_runs = static_cast<std::uint64_t>(ran.count()) >= settings.timing.short_run_secs ? 0 : short_runs + 1;
      if (short_runs >= kShortRunLimit) {
        set_launch_error(*record, *sink, kShortRunText);
        set_core_state(*record, *sink, "restart-exhausted");
        sink->emit_event("core://restart-exhausted", {{"detail", std::string(kShortRunText)}});
        co_return;
      }
      // The outer loop then begins a fresh start, with a new attempt count and tail.
      sink->emit_event("core://crashed", PageJson::object());
      continue;
    }

    // Stop, or a closed command channel: the ordered stop, then the end. A
    // closed channel is not a restart request: nobody can stop a core started
    // on a channel without senders.
    clear_connection(*record);
    co_await request_shutdown(connection);
    // The grace is given in fractional seconds: 1.5 becomes 1500 ms. The outcome is not read,
    // because the tree cleanup follows either way.
    co_await core->process.wait_exit(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(settings.timing.stop_grace_secs)));
    if (auto failure = co_await clean_up_after(*record, *core)) {
      lock_core_restarts(*record, *sink, *failure);
      co_return;
    }
    sink->on_stderr_tail(publish_current_tail(*record));
    set_core_state(*record, *sink, "stopped");
    co_return;
  }
}

boost::asio::awaitable<void> supervise_core(std::shared_ptr<CoreEventSink> sink, std::shared_ptr<CoreRecord> record,
                                            CommandReceiver commands, SupervisorSettings settings,
                                            AsyncRuntime& runtime) {
  // Set again here, so the flag also holds when this coroutine is spawned without
  // start_core_supervisor.
  record->supervisor_running.store(true);
  try {
    co_await run_core_supervisor(sink, record, std::move(commands), std::move(settings), runtime);
  } catch (const std::exception& error) {
    log::error(log::kTargetCore, std::string("core supervisor ended abnormally: ") + error.what());
  }
  // Reset after the run returns or throws a std::exception, and waiters are woken so a ready wait
  // sees that the task has ended.
  record->supervisor_running.store(false);
  record->state_changed.notify_all();
}

}  // namespace corvane::core
