#pragma once
// Waits for a launched child to end without holding a thread: on its pidfd
// through the executor's reactor, or by a short timer where there is no pidfd.
#include <boost/asio/awaitable.hpp>

#include "platform/process_launcher.hpp"

namespace corvane::platform {

// The child's wait status once it has ended and been reaped. The child must
// outlive the wait; a cancelled wait answers none.
boost::asio::awaitable<std::optional<int>> async_wait_exit(ChildProcess& child);

}  // namespace corvane::platform
