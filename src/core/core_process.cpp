/*
 * Turns the guard's report pipe into whole fixed-size records, and lets a launch wait on them for
 * the core's exit or for a descendant count. GuardReports gathers bytes across reads, so a record
 * split over several reads, or one whose read was cancelled halfway, is finished by a later call.
 * CoreProcess hands each record to note, and both wait_exit and read_count race that reading
 * against a timer.
 */
#include "core/core_process.hpp"

#include <poll.h>
#include <sys/wait.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstring>

namespace corvane::core {

using namespace boost::asio::experimental::awaitable_operators;

namespace {
// Completion token that yields (error, bytes) instead of throwing, so aborts and pipe errors are
// checked by hand.
constexpr auto kToken = boost::asio::as_tuple(boost::asio::use_awaitable);
}

GuardReports::GuardReports(const boost::asio::any_io_executor& executor, UniqueFd fd)
    : pipe_(executor, fd.release()) {}

boost::asio::awaitable<std::optional<guard::Report>> GuardReports::next() {
  // Reads until partial_ holds a whole record; have_ survives between calls, so bytes already read
  // before an aborted read stay counted.
  while (!broken_ && have_ < partial_.size()) {
    const auto [ec, n] =
        co_await pipe_.async_read_some(boost::asio::buffer(partial_.data() + have_, partial_.size() - have_), kToken);
    if (ec == boost::asio::error::operation_aborted) co_return std::nullopt;
    if (ec) {
      broken_ = true;
      break;
    }
    have_ += n;
  }
  // Asio reports the pipe's end as an eof error, so an ended channel also lands here and stays
  // broken for every later call.
  if (broken_) co_return std::nullopt;
  guard::Report report;
  std::memcpy(&report, partial_.data(), sizeof report);
  have_ = 0;
  co_return report;
}

void CoreProcess::note(const guard::Report& report) {
  switch (static_cast<guard::ReportKind>(report.kind)) {
    case guard::ReportKind::Exited:
      exited_ = true;
      exit_status_ = report.value;
      break;
    case guard::ReportKind::Count:
      count_ = report.extra;
      break;
    default:
      break;
  }
}

bool CoreProcess::pidfd_shows_end() const {
  if (!pidfd_) return false;
  pollfd ended{pidfd_.get(), POLLIN, 0};
  return ::poll(&ended, 1, 0) == 1 && (ended.revents & POLLIN);
}

boost::asio::awaitable<ExitWait> CoreProcess::wait_exit(std::optional<std::chrono::steady_clock::duration> limit) {
  std::optional<boost::asio::steady_timer> timer;
  if (limit) timer.emplace(co_await boost::asio::this_coro::executor, *limit);
  while (!exited_) {
    std::optional<guard::Report> report;
    if (timer) {
      auto outcome = co_await (reports_.next() || timer->async_wait(kToken));
      if (outcome.index() == 1) {
        // The timer fired first: only a pidfd that is already readable, checked without waiting,
        // turns the timeout into an exit, with no status known.
        if (!pidfd_shows_end()) co_return ExitWait::TimedOut;
        exited_ = true;
        break;
      }
      report = std::get<0>(outcome);
    } else {
      report = co_await reports_.next();
    }
    if (!report) {
      // Not broken means cancelled: the caller is going away and ignores the answer.
      co_return reports_.broken() ? ExitWait::ReportsBroken : ExitWait::TimedOut;
    }
    note(*report);
  }
  co_return ExitWait::Exited;
}

boost::asio::awaitable<std::optional<std::uint64_t>> CoreProcess::read_count(
    std::chrono::steady_clock::duration limit) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, limit);
  // Clears any earlier answer, so only a Count record read during this call ends the loop.
  count_.reset();
  while (!count_) {
    auto outcome = co_await (reports_.next() || timer.async_wait(kToken));
    if (outcome.index() == 1) co_return std::nullopt;
    const auto& report = std::get<0>(outcome);
    if (!report) co_return std::nullopt;
    note(*report);
  }
  co_return count_;
}

std::string describe_wait_status(int status) {
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace corvane::core
