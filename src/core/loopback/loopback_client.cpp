/*
 * Sends one authenticated HTTP/1.1 request to the ready core over loopback TCP and reads its
 * reply. send_core_request checks the target, moves onto a strand, arms the deadline, and lets
 * run_attempts repeat one_attempt with randomised back-off. Each attempt checks that the core
 * lives, connects, and proves that the socket's peer is the core before the bearer token is sent.
 * It then writes the head and body and reads the reply. A shared ExchangeAbort lets an abort or
 * the deadline close the socket or cut a wait, and a failure after that reads as the aborted text.
 */
#include "core/loopback/loopback_client.hpp"

#include <sys/random.h>

#include <algorithm>
#include <random>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "async/task_strand.hpp"
#include "core/loopback/loopback_peer.hpp"
#include "core/loopback/loopback_reply.hpp"
#include "core/process_identity.hpp"

namespace corvane::core {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Completion errors arrive as tuple values instead of exceptions, so each step can sort its
// failure.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr int kMaxAttempts = 6;
constexpr int kMaxPeerChecks = 100;
constexpr auto kPeerCheckWait = std::chrono::milliseconds(10);
constexpr std::size_t kReadBuffer = 8192;

using AttemptResult = std::expected<CoreReply, CoreTransportError>;

std::unexpected<CoreTransportError> attempt_error(TransportClass transport_class, std::string_view message) {
  return std::unexpected(CoreTransportError{transport_class, std::string(message)});
}

bool valid_control_token(std::string_view token) {
  return token.size() >= 32 && token.size() <= 256 && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
         });
}

// The back-off draws come from one generator per thread, seeded from the system.
std::uint64_t random_draw() {
  thread_local std::mt19937_64 generator = [] {
    std::uint64_t seed = 0;
    // When getrandom fails to fill all 8 bytes, the seed falls back to one random_device value.
    if (::getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) seed = std::random_device{}();
    return std::mt19937_64(seed);
  }();
  return generator();
}

// The n-th back-off lies between 10n and 40n - 1 milliseconds.
std::chrono::milliseconds backoff(int n) {
  const auto step = static_cast<std::uint64_t>(n);
  // n starts at 1, so the modulus is never zero. For example n = 2 gives draw % 60 + 20, between
  // 20 and 79 ms.
  return std::chrono::milliseconds(random_draw() % (30 * step) + 10 * step);
}

asio::awaitable<bool> cancelled() {
  // True once the awaiting task has been cancelled by its caller, separate from the ExchangeAbort.
  const auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

// A wait that the exchange's end (abort, deadline) cuts short.
asio::awaitable<void> sleep_for(std::chrono::milliseconds duration, ExchangeAbort& abort) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  // An exchange that has already ended skips the wait. A cancel from interrupt ends the wait
  // early, and its error is ignored.
  if (!abort.attach(&timer)) co_return;
  co_await timer.async_wait(kAwait);
  // The timer is detached before it leaves scope, so interrupt never reaches a destroyed timer.
  abort.attach(static_cast<asio::steady_timer*>(nullptr));
}

// Up to 100 checks, 10 ms apart while the core lives, that the socket's peer is the core.
// The proof reads the core's start time before and after; a core that ended
// (or became a zombie, whose descriptors are gone) fails it.
asio::awaitable<bool> prove_peer(const CoreConnection& connection, std::uint16_t local_port, ExchangeAbort& abort) {
  for (int check = 0; check < kMaxPeerChecks; ++check) {
    // Only a result of exactly 1 counts as proof.
    if (verify_loopback_peer(connection.pid, connection.creation_time, connection.port, local_port) == 1) {
      co_return true;
    }
    // A core that is no longer alive ends the proof at once instead of using up all 100 checks.
    if (!core_process_alive(connection.creation_time, connection.pid)) co_return false;
    co_await sleep_for(kPeerCheckWait, abort);
    if (co_await cancelled() || abort.aborted()) co_return false;
  }
  co_return false;
}

std::string request_head(const LoopbackRequest& request, const std::string& target, std::size_t body_length) {
  std::string head;
  head.reserve(256 + target.size());
  head += request.method + " " + target + " HTTP/1.1\r\n";
  head += "Host: 127.0.0.1:" + std::to_string(request.connection.port) + "\r\n";
  // With Connection: close the reply may end at end of stream, which the reader is told about.
  head += "Connection: close\r\n";
  // The token goes out only after prove_peer has accepted this socket.
  head += "Authorization: Bearer " + request.connection.control_token + "\r\n";
  head += "Content-Type: application/json\r\n";
  head += "Content-Length: " + std::to_string(body_length) + "\r\n";
  head += "\r\n";
  return head;
}

std::expected<std::string, CoreTransportError> encode_body(const std::optional<nlohmann::json>& body) {
  // No body means an empty text and Content-Length 0.
  if (!body) return std::string();
  std::string text;
  try {
    text = body->dump();
  } catch (const nlohmann::json::exception&) {
    // dump throws, for example, on a string that is not valid UTF-8. That failure and an oversized
    // body are Final, so they are never repeated.
    return attempt_error(TransportClass::Final, "Invalid core request body.");
  }
  if (text.size() > kMaxCoreBodyBytes) return attempt_error(TransportClass::Final, "Core request body is too large.");
  return text;
}

asio::awaitable<AttemptResult> read_core_reply(tcp::socket& socket, std::uint64_t max_reply) {
  ReplyReader reader(max_reply);
  std::array<char, kReadBuffer> buffer;
  while (reader.state() == ReplyReader::State::NeedMore) {
    const auto [error, n] = co_await socket.async_read_some(asio::buffer(buffer), kAwait);
    // Bytes that come with an error or end of file are fed first, so a reply ending at end of
    // stream is complete.
    if (n > 0) reader.feed(std::string_view(buffer.data(), n));
    if (error == asio::error::eof) {
      reader.end_of_stream();
    } else if (error) {
      reader.read_error();
    }
  }
  if (reader.state() == ReplyReader::State::Done) co_return std::move(reader.reply());
  co_return std::unexpected(reader.error());
}

// Lets the exchange's end close the attempt's socket, and lets go of it when the
// attempt ends however it ends.
class AttachedSocket {
 public:
  // Declared after the socket, this object is destroyed first, so the detach always happens before
  // the socket goes away.
  AttachedSocket(ExchangeAbort& abort, tcp::socket& socket) : abort_(abort), attached_(abort.attach(&socket)) {}
  ~AttachedSocket() { abort_.attach(static_cast<tcp::socket*>(nullptr)); }
  AttachedSocket(const AttachedSocket&) = delete;
  AttachedSocket& operator=(const AttachedSocket&) = delete;
  bool attached() const { return attached_; }

 private:
  ExchangeAbort& abort_;
  bool attached_;
};

bool abandoned(const LoopbackRequest& request) { return request.abort->aborted(); }

asio::awaitable<AttemptResult> one_attempt(const LoopbackRequest& request, const std::string& target) {
  const auto& connection = request.connection;
  // The core's liveness is checked before any connection is made.
  if (!core_process_alive(connection.creation_time, connection.pid)) {
    co_return attempt_error(TransportClass::Final, "The expected core process is unavailable.");
  }
  tcp::socket socket(co_await asio::this_coro::executor);
  const AttachedSocket attached(*request.abort, socket);
  if (!attached.attached()) co_return attempt_error(TransportClass::Final, kExchangeAbortedText);
  const tcp::endpoint core(asio::ip::address_v4::loopback(), connection.port);
  if (const auto [error] = co_await socket.async_connect(core, kAwait); error) {
    if (abandoned(request)) co_return attempt_error(TransportClass::Final, kExchangeAbortedText);
    // Only a connect failure is class Connect, which run_attempts may always repeat.
    co_return attempt_error(TransportClass::Connect, "Could not connect to the core.");
  }
  boost::system::error_code ec;
  // The local port lets the peer proof match this exact connection.
  const auto local = socket.local_endpoint(ec);
  if (ec) co_return attempt_error(TransportClass::Final, "Cannot identify the core socket.");
  if (!co_await prove_peer(connection, local.port(), *request.abort)) {
    // The socket is closed without sending anything, so no credentials reach an unproved listener.
    socket.close(ec);
    if (abandoned(request)) co_return attempt_error(TransportClass::Final, kExchangeAbortedText);
    co_return attempt_error(TransportClass::Final,
                            "The connected listener is not the expected core; credentials were withheld.");
  }
  // Checked again because an abort may have arrived during the last proof wait.
  if (abandoned(request)) co_return attempt_error(TransportClass::Final, kExchangeAbortedText);
  const auto body = encode_body(request.body);
  if (!body) co_return std::unexpected(body.error());
  // A failure to set no-delay is ignored; the request still goes out.
  socket.set_option(tcp::no_delay(true), ec);

  const auto head = request_head(request, target, body->size());
  if (const auto [error, n] = co_await asio::async_write(socket, asio::buffer(head), kAwait); error) {
    if (abandoned(request)) co_return attempt_error(TransportClass::Final, kExchangeAbortedText);
    co_return attempt_error(TransportClass::Transfer, "Core request could not be sent.");
  }
  if (!body->empty()) {
    if (const auto [error, n] = co_await asio::async_write(socket, asio::buffer(*body), kAwait); error) {
      if (abandoned(request)) co_return attempt_error(TransportClass::Final, kExchangeAbortedText);
      co_return attempt_error(TransportClass::Transfer, "Core request body could not be sent.");
    }
  }
  // The reply cap is the smaller of the caller's limit and the global body limit.
  auto reply = co_await read_core_reply(socket, std::min(request.max_reply, kMaxCoreBodyBytes));
  // A read that fails after the exchange ended is reported as the abort, since the close caused
  // it.
  if (!reply && abandoned(request)) co_return attempt_error(TransportClass::Final, kExchangeAbortedText);
  co_return reply;
}

asio::awaitable<std::expected<CoreReply, std::string>> run_attempts(const LoopbackRequest& request,
                                                                    const std::string& target) {
  for (int n = 1;; ++n) {
    auto result = co_await one_attempt(request, target);
    if (result) co_return std::move(*result);
    const auto& error = result.error();
    // Connect failures are repeated for every method, Transfer failures only for GET, and Final
    // failures never. A POST whose head could not be sent ends after one attempt.
    const bool repeatable = error.transport_class == TransportClass::Connect ||
                            (error.transport_class == TransportClass::Transfer && request.method == "GET");
    // At most 6 attempts, so at most 5 back-offs, totalling between 150 and 595 ms.
    if (n >= kMaxAttempts || !repeatable || co_await cancelled()) co_return std::unexpected(error.message);
    co_await sleep_for(backoff(n), *request.abort);
    if (abandoned(request)) co_return std::unexpected(std::string(kExchangeAbortedText));
  }
}

}  // namespace

std::optional<std::string> trusted_request_target(const LoopbackRequest& request) {
  const auto& url = request.request_url;
  const auto& connection = request.connection;
  const auto port = url.port();
  const bool port_matches = !port.empty() && connection.port != 0 && port == std::to_string(connection.port);
  const auto href = url.href();
  const bool valid = url.protocol() == "http:" && url.hostname() == "127.0.0.1" && port_matches &&
                     url.username().empty() && url.password().empty() && href.find('#') == std::string::npos &&
                     (request.method == "GET" || request.method == "POST" || request.method == "PUT" ||
                      request.method == "DELETE") &&
                     valid_control_token(connection.control_token);
  if (!valid) return std::nullopt;
  // With no user information the serialisation is the origin, then path and query.
  const auto origin = url.origin();
  if (!href.starts_with(origin)) return std::nullopt;
  return href.substr(origin.size());
}

asio::awaitable<std::expected<CoreReply, std::string>> send_core_request(LoopbackRequest request) {
  const auto target = trusted_request_target(request);
  if (!target) co_return std::unexpected(std::string("Invalid trusted core request."));

  const auto executor = co_await asio::this_coro::executor;
  if (!runs_on_strand(executor)) {
    // The deadline and an abort close the socket from a handler of their own.
    auto on_strand = asio::co_spawn(asio::make_strand(executor), send_core_request(std::move(request)),
                                    asio::use_awaitable);
    // Kept apart from co_return: g++ 12 destroys the result of "co_return co_await ..." twice.
    auto result = co_await std::move(on_strand);
    co_return result;
  }
  // Without a caller's abort, one is made on the strand so the deadline still has something to
  // end.
  if (!request.abort) request.abort = std::make_shared<ExchangeAbort>(executor);
  const auto abort = request.abort;

  const auto now = std::chrono::steady_clock::now();
  // room is the time left until the clock's maximum. A deadline beyond it arms no timer, which
  // avoids overflowing now + budget.
  const auto room = std::chrono::steady_clock::time_point::max() - now;
  std::optional<asio::steady_timer> deadline;
  if (request.deadline <= std::chrono::duration_cast<std::chrono::nanoseconds>(room)) {  // else no deadline
    // A negative deadline is clamped to zero, so the timer expires at once.
    const auto budget = std::max(request.deadline, std::chrono::nanoseconds::zero());
    deadline.emplace(executor, now + budget);
    deadline->async_wait([abort](const boost::system::error_code& error) {
      // A cancel delivers an error, so only a real expiry ends the exchange as Deadline.
      if (!error) abort->expire();
    });
  }
  auto outcome = co_await run_attempts(request, *target);
  // Cancelled so the timer cannot expire the exchange after the attempts are done.
  if (deadline) deadline->cancel();
  // Once the Deadline ending is recorded, the answer is the deadline text whatever run_attempts
  // returned.
  if (abort->ending() == ExchangeAbort::Ending::Deadline) {
    co_return std::unexpected(std::string("The core request exceeded its deadline."));
  }
  co_return outcome;
}

}  // namespace corvane::core
