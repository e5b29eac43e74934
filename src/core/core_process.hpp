#pragma once
// One running core as its launch sees it: the identity the guard reported, a
// pidfd on it, and the guard's report channel, which carries the core's exit
// status and the answers to descendant counts.
#include <sys/types.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/guard_protocol.hpp"
#include "platform/unique_fd.hpp"

namespace corvane::core {

// Reads the guard's fixed-size records. A cancelled read consumes nothing.
class GuardReports {
 public:
  GuardReports(const boost::asio::any_io_executor& executor, UniqueFd fd);

  // The next record; nullopt when the channel ended or broke (then for good), or
  // when the read was cancelled.
  boost::asio::awaitable<std::optional<guard::Report>> next();
  bool broken() const { return broken_; }

 private:
  boost::asio::posix::stream_descriptor pipe_;
  std::array<unsigned char, sizeof(guard::Report)> partial_{};
  std::size_t have_ = 0;
  bool broken_ = false;
};

enum class ExitWait { Exited, TimedOut, ReportsBroken };

class CoreProcess {
 public:
  CoreProcess(std::uint32_t pid, std::uint64_t creation_time, UniqueFd pidfd, GuardReports reports)
      : pid_(pid), creation_time_(creation_time), pidfd_(std::move(pidfd)), reports_(std::move(reports)) {}

  std::uint32_t pid() const { return pid_; }
  std::uint64_t creation_time() const { return creation_time_; }
  // The wait status the guard reported; nullopt before that, or when only the
  // pidfd saw the end.
  std::optional<int> exit_status() const { return exit_status_; }

  // Waits for the guard's report of the core's exit, without a limit or for at
  // most `limit`; when the limit passes, a pidfd that shows the core ended still
  // counts as its exit. Cancellable.
  boost::asio::awaitable<ExitWait> wait_exit(std::optional<std::chrono::steady_clock::duration> limit);

  // Reads records until the answer to a Count command; nullopt when none came
  // within `limit` or the channel broke.
  boost::asio::awaitable<std::optional<std::uint64_t>> read_count(std::chrono::steady_clock::duration limit);

 private:
  bool pidfd_shows_end() const;
  void note(const guard::Report& report);

  std::uint32_t pid_;
  std::uint64_t creation_time_;
  UniqueFd pidfd_;
  GuardReports reports_;
  bool exited_ = false;
  std::optional<int> exit_status_;
  std::optional<std::uint64_t> count_;
};

// "exit status N" or "signal N", for the log.
std::string describe_wait_status(int status);

}  // namespace corvane::core
