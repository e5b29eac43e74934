#pragma once
// Hands a URL to the desktop's default handler (xdg-open) without waiting for
// it: xdg-open may run a browser in the foreground and never return. The child
// runs in its own session with no terminal, inherits no descriptor above 2
// (so no listener or other socket of the host), and is reaped on the runtime.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "async/async_runtime.hpp"

namespace corvane::net {

// Starts `xdg-open <url>`; the error is the opener's text, e.g. "xdg-open could
// not be started: No such file or directory". A later non-zero exit status is
// logged as a warning: `exit_warning_prefix` followed by "xdg-open exited with
// status N". The caller passes a link whose scheme is https or mailto, so the
// URL can never be read as an option. `on_exit_failure`, when set, also
// receives that text (without the prefix), so a caller can tell the user.
using OpenerFailureHandler = std::function<void(std::string)>;
std::expected<void, std::string> open_in_browser(AsyncRuntime& runtime, std::string_view url,
                                                 std::string exit_warning_prefix,
                                                 OpenerFailureHandler on_exit_failure = {});
std::expected<void, std::string> open_in_browser(const AppHandle& app, std::string_view url,
                                                 std::string exit_warning_prefix = "link not opened: ",
                                                 OpenerFailureHandler on_exit_failure = {});

}  // namespace corvane::net
