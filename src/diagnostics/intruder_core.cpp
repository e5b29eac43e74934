#include "diagnostics/intruder_core.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/core_launch.hpp"
#include "core/guard_protocol.hpp"
#include "core/process_guard.hpp"
#include "core/runtime/runtime_trust.hpp"
#include "diagnostics/acceptance_lines.hpp"
#include "text/utf8.hpp"

namespace corvane::acceptance {
namespace {

// Each stream is read to its end; past this much the rest is drained unkept, so
// a chatty intruder neither blocks on a full pipe nor fills memory.
constexpr std::size_t kKeptBytes = 1 << 20;

ContendOutcome fail(std::string detail) { return {false, std::move(detail)}; }

struct Streams {
  std::string out;
  std::string err;
  std::optional<int> wait_status;
  std::optional<std::string> exec_error;  // the core's child could not start it
  bool timed_out = false;
  std::optional<std::string> read_error;
};

// Reads one chunk; false at end of file or on an error (recorded).
bool read_chunk(int fd, std::string& kept, Streams& streams) {
  char buffer[16384];
  const auto n = ::read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n < 0) {
    streams.read_error = std::strerror(errno);
    return false;
  }
  if (n == 0) return false;
  const auto room = kKeptBytes - std::min(kKeptBytes, kept.size());
  kept.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
  return true;
}

// Guard reports are fixed-size records; only the exit and an exec failure matter here.
void read_reports(int fd, std::string& pending, Streams& streams, bool& open) {
  char buffer[256];
  const auto n = ::read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    open = false;
    return;
  }
  pending.append(buffer, static_cast<std::size_t>(n));
  while (pending.size() >= sizeof(core::guard::Report)) {
    core::guard::Report report;
    std::memcpy(&report, pending.data(), sizeof report);
    pending.erase(0, sizeof report);
    const auto kind = static_cast<core::guard::ReportKind>(report.kind);
    if (kind == core::guard::ReportKind::Exited) streams.wait_status = report.value;
    if (kind == core::guard::ReportKind::ExecFailed) streams.exec_error = std::strerror(report.value);
  }
}

// Until the core exited and both its streams ended, or the limit passed.
Streams collect(core::StartedCommand& command, core::ProcessGuard& guard, std::chrono::steady_clock::time_point until) {
  Streams streams;
  bool out_open = true, err_open = true, reports_open = true, released = false;
  std::string pending;
  while ((out_open || err_open || (!streams.wait_status && !streams.exec_error)) && reports_open) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      streams.timed_out = true;
      break;
    }
    pollfd fds[3] = {{out_open ? command.stdout_read.get() : -1, POLLIN, 0},
                     {err_open ? command.stderr_read.get() : -1, POLLIN, 0},
                     {command.reports.get(), POLLIN, 0}};
    const int ready = ::poll(fds, 3, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) {
      streams.read_error = std::strerror(errno);
      break;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) out_open = read_chunk(fds[0].fd, streams.out, streams);
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) err_open = read_chunk(fds[1].fd, streams.err, streams);
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
      read_reports(fds[2].fd, pending, streams, reports_open);
      // The guard keeps the core unreaped until told; the check needs only its exit.
      if (!released) released = guard.send(core::guard::Command::Release);
    }
    if (streams.read_error) break;
    if (streams.exec_error) break;
  }
  return streams;
}

}  // namespace

ContendOutcome contend_for_data_dir(const ContendPlace& place) {
  const auto started_at = std::chrono::steady_clock::now();
  const auto packaged = place.runtime_dir / "corvaned" / "corvaned";
  std::error_code ec;
  const auto metadata = std::filesystem::status(packaged, ec);
  if (ec || !std::filesystem::exists(metadata)) return fail("no packaged core at " + packaged.string() + " to contend with");

  const auto spec = core::verify_sealed_runtime(place.runtime_dir, place.launch_id);
  if (!spec) return fail("could not spawn: the packaged core failed its integrity check");
  auto command = core::build_core_command(place.guard_program, spec->program, spec->args, place.runtime_dir,
                                          place.data_dir);
  if (!command) return fail("could not spawn: the packaged core could not be launched");
  const auto guard = command->guard;

  const Streams streams = collect(*command, *guard, started_at + place.limit);
  // Whatever came of it, the intruder's tree ends here and the guard is reaped.
  guard->send(core::guard::Command::Kill);
  guard->close_and_reap(std::chrono::seconds(5));

  if (streams.exec_error) return fail("could not spawn: " + *streams.exec_error);
  if (streams.read_error) return fail("could not spawn: " + *streams.read_error);
  if (streams.timed_out || !streams.wait_status) return fail("second writer did not refuse within 15 seconds");
  const int status = *streams.wait_status;
  const bool exited_zero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const std::string out = text::utf8_lossy(streams.out);
  const std::string err = text::utf8_lossy(streams.err);
  if (exited_zero || out.find("CORVANE_READY") != std::string::npos || err.find("already running") == std::string::npos) {
    return fail("a second core booted on the data dir the running one owns");
  }
  return {true, "second core refused: " + one_line(err)};
}

}  // namespace corvane::acceptance
