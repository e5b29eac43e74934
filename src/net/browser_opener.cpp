/*
 * Starts xdg-open with the URL as its only argument, in a session of its own, and returns as soon
 * as the process exists rather than when it ends. A detached coroutine on the runtime then awaits
 * the child's exit. Only a non-zero exit is logged and passed to the optional handler, so the only
 * error returned directly is a failed launch. The AppHandle overload forwards to the runtime
 * overload.
 */
#include "net/browser_opener.hpp"

#include <sys/wait.h>

#include "log/log.hpp"
#include "platform/child_exit.hpp"
#include "platform/process_launcher.hpp"

namespace corvane::net {
namespace {

constexpr const char* kOpener = "xdg-open";

// Turns a wait status into text. For example, a normal exit with code 1 gives "xdg-open exited
// with status 1", and a kill gives the signal number.
std::string exit_text(int status) {
  if (WIFEXITED(status)) return "xdg-open exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "xdg-open was ended by signal " + std::to_string(WTERMSIG(status));
  return "xdg-open ended abnormally";
}

// Waits for the opener without holding a thread, then reports a failed exit.
boost::asio::awaitable<void> reap_opener(platform::ChildProcess opener, std::string exit_warning_prefix,
                                         OpenerFailureHandler on_exit_failure) {
  const auto status = co_await platform::async_wait_exit(opener);
  // When the wait yields no status, nothing is logged or reported.
  if (status && platform::exit_code(*status) != 0) {
    const std::string text = exit_text(*status);
    log::warn(log::kTargetCommands, exit_warning_prefix + text);
    if (on_exit_failure) on_exit_failure(text);
  }
}

}  // namespace

std::expected<void, std::string> open_in_browser(AsyncRuntime& runtime, std::string_view url,
                                                 std::string exit_warning_prefix,
                                                 OpenerFailureHandler on_exit_failure) {
  platform::LaunchOptions options;
  options.argv = {kOpener, std::string(url)};
  options.new_session = true;
  auto opener = platform::launch_process(options);
  if (!opener) return std::unexpected(std::string(kOpener) + " could not be started: " + opener.error().text);
  // The child, prefix and handler are moved into the coroutine, which outlives this call.
  spawn_detached(runtime, reap_opener(std::move(*opener), std::move(exit_warning_prefix), std::move(on_exit_failure)));
  return {};
}

std::expected<void, std::string> open_in_browser(const AppHandle& app, std::string_view url,
                                                 std::string exit_warning_prefix,
                                                 OpenerFailureHandler on_exit_failure) {
  return open_in_browser(app->runtime(), url, std::move(exit_warning_prefix), std::move(on_exit_failure));
}

}  // namespace corvane::net
