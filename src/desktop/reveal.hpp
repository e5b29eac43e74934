#pragma once
// Shows a file selected in the desktop's file manager.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <filesystem>
#include <string>

#include "async/async_runtime.hpp"

namespace corvane::desktop {

// Asks the file manager on the session bus to show `path` (absolute, canonical)
// selected, waiting up to 5 s on the blocking pool; no answer in that time counts
// as shown, since a second window would be wrong once it starts. Only when no file
// manager is on the bus is the parent directory's file:// URI handed to xdg-open.
// The error is the opener's text, e.g. "xdg-open could not be started: No such
// file or directory", or the bus's.
boost::asio::awaitable<std::expected<void, std::string>> reveal_in_explorer(AsyncRuntime& runtime,
                                                                             std::filesystem::path path);

}  // namespace corvane::desktop
