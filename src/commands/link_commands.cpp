#include "commands/link_commands.hpp"

#include "net/browser_opener.hpp"
#include "net/link_policy.hpp"

namespace corvane::commands {

// Answers null once xdg-open has started; its exit is only logged, because
// waiting for it could hang on a browser that runs in the foreground.
boost::asio::awaitable<CommandOutcome> open_external_command(CommandContext context) {
  const auto link = net::outbound_link(context.args.text("url"));
  if (!link) co_return std::unexpected(PageJson(link.error()));
  const auto opened = net::open_in_browser(context.app, link->href());
  if (!opened) co_return std::unexpected(PageJson(opened.error()));
  co_return PageJson(nullptr);
}

}  // namespace corvane::commands
