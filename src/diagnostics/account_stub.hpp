#pragma once
// The loopback stand-in of the vendor's account service that the acceptance
// self-test puts in place: every logout is revoked with 204, every session
// check answers a Google session of the fixed test address for one more day,
// and each is counted. Anything else is 404.
#include <atomic>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "diagnostics/stub_server.hpp"

namespace corvane::acceptance {

inline constexpr std::string_view kAcceptanceEmail = "acceptance@localhost";

extern std::atomic<std::uint64_t> ACCEPTANCE_LOGOUT_REQUESTS;
extern std::atomic<std::uint64_t> ACCEPTANCE_SESSION_REQUESTS;

// The stub's own answer to a request (counting it), or nothing for 404.
void answer_acceptance_request(const StubRequest& request, StubConnection& connection);

// Starts the stub on its own thread for the rest of the process; answers its
// base address "http://127.0.0.1:<port>", or the listener's error text.
std::expected<std::string, std::string> serve_acceptance_stub();

}  // namespace corvane::acceptance
