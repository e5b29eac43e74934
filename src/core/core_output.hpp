#pragma once
// The core's two output pipes: the handshake on standard output, then a drain
// that throws the rest away; standard error into the launch's bounded ring from
// the start. Both keep flowing so the core never blocks on a full pipe.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "async/async_notify.hpp"
#include "core/core_record.hpp"
#include "core/handshake.hpp"
#include "core/stderr_ring.hpp"
#include "platform/unique_fd.hpp"

namespace corvane::core {

inline constexpr auto kStderrCloseWait = std::chrono::seconds(2);

// The running reader of one launch's standard error, as the supervisor awaits it.
class StderrCollector {
 public:
  // Starts reading the pipe into the ring until its end or a read error.
  static StderrCollector start(const boost::asio::any_io_executor& executor, UniqueFd pipe,
                               std::shared_ptr<StderrRing> ring);

  // Waits up to 2 s for the reader to finish; when it does not, cancels it and
  // answers "Core stderr did not close after tree cleanup; restart refused.".
  boost::asio::awaitable<std::optional<std::string>> await_closed(
      std::chrono::steady_clock::duration limit = kStderrCloseWait);

 private:
  struct Shared;
  explicit StderrCollector(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

// Reads the handshake from standard output within `limit`. A deadline passing
// is a refusal like any other.
boost::asio::awaitable<std::expected<HandshakeResult, HandshakeRefusal>> read_handshake(
    boost::asio::posix::stream_descriptor& pipe, std::chrono::steady_clock::duration limit);

// Reads standard output to its end and discards it; runs on its own.
void start_drain_core_stdout(boost::asio::posix::stream_descriptor pipe);

// The ring as text (ill-formed UTF-8 as U+FFFD), stored as the status's
// "stderr_tail" and answered.
std::string publish_stderr_tail(CoreRecord& record, const StderrRing& ring);

}  // namespace corvane::core
