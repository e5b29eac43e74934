#include "updates/update_check.hpp"

namespace corvane::updates {

boost::asio::awaitable<void> check_for_update(AppHandle, bool) { co_return; }

}  // namespace corvane::updates
