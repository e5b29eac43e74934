/*
 * Answers the acceptance self-test's account requests on a loopback server that is started once
 * and then reused. A logout request gets an empty 204, a session request gets a JSON session for
 * the fixed test address that expires a day later, and anything else gets 404. Each logout and
 * session request adds one to its own process-wide counter, which the runner reads.
 */
#include "diagnostics/account_stub.hpp"

#include <chrono>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

namespace corvane::acceptance {

// These are atomic because the stub's handler adds to them while the runner reads them.
std::atomic<std::uint64_t> ACCEPTANCE_LOGOUT_REQUESTS{0};
std::atomic<std::uint64_t> ACCEPTANCE_SESSION_REQUESTS{0};

namespace {

// Seconds since the Unix epoch; a clock set before the epoch reads as 0.
std::int64_t unix_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return since_epoch.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
}

}  // namespace

void answer_acceptance_request(const StubRequest& request, StubConnection& connection) {
  const std::string_view line = request.request_line;
  // The trailing space in the match keeps a path such as /v1/auth/logoutx from being counted.
  if (line.size() >= 21 && line.starts_with("POST /v1/auth/logout ")) {
    ACCEPTANCE_LOGOUT_REQUESTS.fetch_add(1);
    connection.send_all(json_reply("204 No Content", ""));
    return;
  }
  if (line.size() >= 22 && line.starts_with("POST /v1/auth/session ")) {
    ACCEPTANCE_SESSION_REQUESTS.fetch_add(1);
    nlohmann::ordered_json body;
    body["provider"] = "google";
    body["email"] = kAcceptanceEmail;
    // With the clock at 1700000000 the session expires at 1700086400, one day on; a clock before
    // the epoch gives 0.
    body["expires_at"] = unix_seconds() == 0 ? 0 : unix_seconds() + 86400;
    connection.send_all(json_reply("200 OK", body.dump()));
    return;
  }
  connection.send_all(json_reply("404 Not Found", ""));
}

std::expected<std::string, std::string> serve_acceptance_stub() {
  // Lives until the process ends, like the runner that uses it.
  static std::mutex mutex;
  // The server is built on the first call only, and later calls answer the same base address. A
  // failed bind leaves it empty, so the next call tries again.
  static std::unique_ptr<StubServer> server;
  std::lock_guard lock(mutex);
  if (!server) {
    auto bound = StubServer::bind_loopback();
    if (!bound) return std::unexpected(bound.error());
    server = std::move(*bound);
    server->start(&answer_acceptance_request);
  }
  return server->base();
}

}  // namespace corvane::acceptance
