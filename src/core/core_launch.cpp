/*
 * Runs one launch of the research core. It creates the data directory, runs the sealed-runtime
 * check on the blocking runtime and starts the guard with piped output. It then reads the guard's
 * first report, confirms the core's pid and creation time, sends Release and waits for the
 * handshake on standard output. The record's job slot holds the guard from start until
 * release_guard clears it. terminate_core_tree kills through that guard, polls its descendant
 * count and reaps it only once the count is zero. A cleanup the launch cannot prove sets
 * restarts_locked.
 */
#include "core/core_launch.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstring>

#include "core/core_environment.hpp"
#include "core/process_identity.hpp"
#include "core/runtime/runtime_trust.hpp"
#include "diag/redact.hpp"
#include "log/log.hpp"
#include "text/utf8.hpp"

namespace corvane::core {
namespace {

using namespace std::chrono_literals;

// Used by terminate_core_tree: 2 s for the core to exit after Kill and for each Count answer. The
// 50 checks, 100 ms apart with no pause before the first, span about the five seconds its final
// error names.
constexpr auto kExitAfterKill = 2s;
constexpr auto kCountAnswerWait = 2s;
constexpr int kTreeChecks = 50;
constexpr auto kTreeCheckPause = 100ms;
constexpr auto kGuardExitWait = 2000ms;

std::string guard_create_text(std::string_view error) {
  return "Could not create this app's lifetime guard (process guard): " + std::string(error) +
         ". Refusing to start without orphan protection.";
}

std::string guard_attach_text(std::string_view error) {
  return "Could not attach the core to this app's lifetime guard (process guard): " + std::string(error) +
         ". Refusing to start without orphan protection.";
}

// A report's extra field carries the failing step as a number. A value outside the enum falls
// through to the generic "set-up".
std::string_view setup_step_name(std::uint64_t step) {
  switch (static_cast<guard::SetupStep>(step)) {
    case guard::SetupStep::Subreaper: return "child subreaper";
    case guard::SetupStep::Signals: return "signal handling";
    case guard::SetupStep::ExecPipe: return "exec pipe";
    case guard::SetupStep::Fork: return "fork";
    case guard::SetupStep::Arguments: return "arguments";
  }
  return "set-up";
}

// Only the two attachment steps are named here. launch calls this only for those two.
std::string_view child_step_name(std::uint64_t step) {
  switch (static_cast<guard::ChildStep>(step)) {
    case guard::ChildStep::ProcessGroup: return "process group";
    case guard::ChildStep::DeathSignal: return "parent-death signal";
    default: return "set-up";
  }
}

// fatal is true for directory, seal, guard and identity failures, and false for pipe, ordinary
// exec and handshake-timeout failures.
std::unexpected<LaunchError> launch_error(std::string message, bool fatal) {
  return std::unexpected(LaunchError{std::move(message), fatal});
}

std::expected<std::array<UniqueFd, 2>, std::string> output_pipe() {
  int ends[2];
  // Both ends are close-on-exec, so an exec does not inherit them unless they are duplicated onto
  // other descriptors first.
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return std::array<UniqueFd, 2>{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// Takes the guard out of the job slot and reaps it: after a proved cleanup, or
// when the guard has ended by itself.
void release_guard(CoreRecord& record, const std::shared_ptr<ProcessGuard>& guard) {
  // The slot is cleared only while it still holds this guard, so a different guard stored
  // meanwhile is kept. Reaping waits outside the slot's lock.
  record.job.with([&](std::shared_ptr<ProcessGuard>& job) noexcept {
    if (job == guard) job.reset();
  });
  guard->close_and_reap(kGuardExitWait);
}

bool send_under_job_lock(CoreRecord& record, guard::Command command) {
  // Sending under the slot's lock keeps a guard that another caller is clearing from being used.
  // An empty slot reads as a failed send.
  return record.job.with([&](std::shared_ptr<ProcessGuard>& job) noexcept { return job && job->send(command); });
}

boost::asio::awaitable<void> pause(std::chrono::steady_clock::duration duration) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace

std::expected<StartedCommand, LaunchError> build_core_command(const std::filesystem::path& guard_program,
                                                              const std::filesystem::path& program,
                                                              const std::vector<std::string>& arguments,
                                                              const std::filesystem::path& core_root,
                                                              const std::filesystem::path& data_dir) {
  // The pipes are made before the guard starts, so failing to make one is a non-fatal launch error
  // and no process exists yet.
  auto stdout_pipe = output_pipe();
  if (!stdout_pipe) return launch_error("Could not launch core: " + stdout_pipe.error(), false);
  auto stderr_pipe = output_pipe();
  if (!stderr_pipe) return launch_error("Could not launch core: " + stderr_pipe.error(), false);

  std::optional<std::string> home;
  // A profile directory that is not valid UTF-8 is converted lossily and kept, whereas host
  // variables with invalid UTF-8 are dropped.
  if (const auto profile = diag::user_profile_dir()) home = text::utf8_lossy(profile->native());
  GuardStart start{guard_program, program, core_root, arguments,
                   build_core_environment({read_host_environment(), home, data_dir, core_root})};
  auto started = ProcessGuard::start(start, (*stdout_pipe)[1].get(), (*stderr_pipe)[1].get());
  if (!started) return launch_error(guard_create_text(started.error()), true);
  return StartedCommand{std::move(started->guard), std::move(started->reports), std::move((*stdout_pipe)[0]),
                        std::move((*stderr_pipe)[0])};
}

boost::asio::awaitable<LaunchAttempt> CoreLauncher::launch(CoreRecord& record, const LaunchPlace& place,
                                                           const std::string& launch_id, const CoreTiming& timing) {
  // The placeholder error is overwritten on every return path below.
  LaunchAttempt attempt{std::unexpected(LaunchError{}), std::nullopt};  // decided below
  const auto executor = co_await boost::asio::this_coro::executor;

  std::error_code ec;
  std::filesystem::create_directories(place.data_dir, ec);
  if (ec) {
    attempt.outcome = launch_error("Could not create Corvane data directory: " + ec.message(), true);
    co_return attempt;
  }

  std::optional<std::expected<CoreLaunchSpec, LaunchError>> spec;
  // A named check, not a temporary: g++ 12 destroys a temporary with captures
  // inside a co_await expression twice.
  auto seal_check = [root = place.core_root, id = launch_id] { return verify_sealed_runtime(root, id); };
  try {
    // The seal check runs on the blocking runtime. Any exception is caught and leaves spec empty,
    // which reports the check as having stopped unexpectedly.
    spec = co_await run_blocking(runtime_, std::move(seal_check));
  } catch (...) {
    spec.reset();
  }
  if (!spec) {
    attempt.outcome = launch_error("The research runtime check stopped unexpectedly.", true);
    co_return attempt;
  }
  // A check that answered with an error passes its own LaunchError through unchanged.
  if (!*spec) {
    attempt.outcome = std::unexpected(spec->error());
    co_return attempt;
  }

  auto command = build_core_command(guard_program_, (*spec)->program, (*spec)->args, place.core_root, place.data_dir);
  if (!command) {
    attempt.outcome = std::unexpected(command.error());
    co_return attempt;
  }
  const auto guard = command->guard;
  // The guard enters the job slot before any report is read, so release_guard and
  // terminate_core_tree find it on every later path.
  record.job.with([&](std::shared_ptr<ProcessGuard>& job) noexcept { job = guard; });

  GuardReports reports(executor, std::move(command->reports));
  const auto first = co_await reports.next();
  // A missing report becomes a value-initialized ReportKind. Any kind other than Started releases
  // the guard and ends the attempt.
  const auto first_kind = first ? static_cast<guard::ReportKind>(first->kind) : guard::ReportKind{};
  if (first_kind != guard::ReportKind::Started) {
    release_guard(record, guard);
    if (first_kind == guard::ReportKind::SetupFailed) {
      attempt.outcome = launch_error(
          guard_attach_text(std::string(setup_step_name(first->extra)) + ": " + std::strerror(first->value)), true);
    } else if (first_kind == guard::ReportKind::ExecFailed) {
      const auto step = static_cast<guard::ChildStep>(first->extra);
      // Process-group and parent-death-signal failures are reported as fatal guard-attach errors.
      // Any other exec failure is an ordinary non-fatal launch failure.
      if (step == guard::ChildStep::ProcessGroup || step == guard::ChildStep::DeathSignal) {
        attempt.outcome = launch_error(
            guard_attach_text(std::string(child_step_name(first->extra)) + ": " + std::strerror(first->value)), true);
      } else {
        attempt.outcome = launch_error("Could not launch core: " + std::string(std::strerror(first->value)), false);
      }
    } else {
      attempt.outcome = launch_error("Could not obtain the core process handle for its lifetime guard.", true);
    }
    co_return attempt;
  }

  // The guard keeps the core unreaped until it is released, so a core that died
  // at once still shows its identity and fails its handshake instead.
  const auto pid = static_cast<std::uint32_t>(first->value);
  // In a Started report, value is the pid and extra the creation time. Identity needs a valid
  // pidfd, a readable identity and an equal creation time; pidfd_open fails once the process is
  // gone.
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
  const auto identity = core_process_identity(pid);
  const bool identified = pidfd && identity && identity->creation_time == first->extra;
  CoreProcess process(pid, first->extra, std::move(pidfd), std::move(reports));
  // On a mismatch the tree is still killed. An unproved cleanup also sets restarts_locked, but the
  // attempt fails with the identity text either way.
  if (!identified) {
    if (co_await terminate_core_tree(record, process)) record.restarts_locked.store(true);
    attempt.outcome = launch_error("Could not establish the core process identity.", true);
    co_return attempt;
  }
  // Release is sent only after the identity is confirmed, and its result is not checked.
  send_under_job_lock(record, guard::Command::Release);

  auto ring = std::make_shared<StderrRing>();
  // The new ring replaces the record's before reading starts, so the record shows this attempt's
  // standard error rather than an earlier one's.
  record.stderr_ring.with([&](std::shared_ptr<StderrRing>& current) noexcept { current = ring; });
  auto stderr_reader = StderrCollector::start(executor, std::move(command->stderr_read), ring);
  boost::asio::posix::stream_descriptor stdout_pipe(executor, command->stdout_read.release());
  // handshake_secs bounds the whole scan of standard output, not each read.
  const auto handshake = co_await read_handshake(stdout_pipe, std::chrono::seconds(timing.handshake_secs));

  if (handshake) {
    // Standard output keeps being read after the handshake, so the core cannot block writing to a
    // full pipe.
    start_drain_core_stdout(std::move(stdout_pipe));
    attempt.published_tail = publish_stderr_tail(record, *ring);
    // The connection has no socket path. The port and token come from the handshake, and the pid
    // and creation time come from the Started report.
    CoreConnection connection{handshake->control_token, handshake->port, std::nullopt, launch_id, pid, first->extra};
    attempt.outcome = LaunchedCore{std::move(process), std::move(connection), std::move(stderr_reader)};
    co_return attempt;
  }

  log::debug(log::kTargetCore, "core handshake refused: " + handshake.error());
  boost::system::error_code ignored;
  // The standard-error reader is awaited only after the tree is proved empty, since a surviving
  // descendant could still hold that pipe's write end.
  stdout_pipe.close(ignored);
  if (auto cleanup = co_await terminate_core_tree(record, process)) {
    record.restarts_locked.store(true);
    attempt.outcome = launch_error(std::move(*cleanup), true);
    co_return attempt;
  }
  // A standard-error pipe still open after cleanup also locks restarts and fails the attempt
  // fatally.
  if (auto unclosed = co_await stderr_reader.await_closed()) {
    record.restarts_locked.store(true);
    attempt.outcome = launch_error(std::move(*unclosed), true);
    co_return attempt;
  }
  // Published only after standard error closed, so the tail includes everything the core wrote to
  // it.
  attempt.published_tail = publish_stderr_tail(record, *ring);
  attempt.outcome = launch_error(
      "Core started but did not complete its handshake within " + std::to_string(timing.handshake_secs) + "s.", false);
  co_return attempt;
}

boost::asio::awaitable<std::optional<std::string>> terminate_core_tree(CoreRecord& record, CoreProcess& process) {
  // The guard is copied out under the lock, which keeps it alive while commands are sent even if
  // the slot is cleared meanwhile.
  const auto guard = record.job.with([](std::shared_ptr<ProcessGuard>& job) noexcept { return job; });
  if (!guard) co_return std::string("Core lifetime guard is missing.");
  if (!send_under_job_lock(record, guard::Command::Kill)) {
    co_return std::string("Could not terminate the core process guard; restart refused.");
  }
  // Exited covers the core process only. Its descendants are checked by the count loop below.
  switch (co_await process.wait_exit(kExitAfterKill)) {
    case ExitWait::Exited: break;
    case ExitWait::TimedOut: co_return std::string("Core did not exit after termination; restart refused.");
    case ExitWait::ReportsBroken: co_return std::string("Could not reap the core process; restart refused.");
  }
  for (int check = 0; check < kTreeChecks; ++check) {
    // The first check runs at once and each later one waits 100 ms, so there are at most 49
    // pauses.
    if (check > 0) co_await pause(kTreeCheckPause);
    if (!send_under_job_lock(record, guard::Command::Count)) {
      co_return std::string("Could not verify the core process tree.");
    }
    const auto count = co_await process.read_count(kCountAnswerWait);
    if (!count) co_return std::string("Could not verify the core process tree.");
    // Only a proved zero count releases and reaps the guard. On every failure path the guard stays
    // in the slot.
    if (*count == 0) {
      release_guard(record, guard);
      co_return std::nullopt;
    }
  }
  // Reached after 50 answers that were all nonzero.
  co_return std::string("Core descendants did not exit within five seconds; restart refused.");
}

}  // namespace corvane::core
