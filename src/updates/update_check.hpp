#pragma once
// The update check started from the menu. Until the self-updater exists there is
// nothing to check, and nothing is reported.
#include <boost/asio/awaitable.hpp>

#include "app/app.hpp"

namespace corvane::updates {

boost::asio::awaitable<void> check_for_update(AppHandle app, bool user_initiated);

}  // namespace corvane::updates
