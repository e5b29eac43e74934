#include "desktop/reveal.hpp"

#include "net/browser_opener.hpp"
#include "platform/file_manager.hpp"

namespace corvane::desktop {

boost::asio::awaitable<std::expected<void, std::string>> reveal_in_explorer(AsyncRuntime& runtime,
                                                                             std::filesystem::path path) {
  const auto uri = platform::file_uri_of(path);
  if (!uri) co_return std::unexpected(uri.error());
  auto ask = [item = *uri] { return platform::file_manager_show_items(item); };
  const auto asked = co_await run_blocking(runtime, ask);
  if (!asked) co_return std::unexpected(asked.error());
  // Every outcome other than Absent counts as shown.
  if (*asked != platform::ShowItemsOutcome::Absent) co_return std::expected<void, std::string>{};
  // A file:// URI can never be read as an option by the opener.
  const auto folder = platform::file_uri_of(path.parent_path());
  if (!folder) co_return std::unexpected(folder.error());
  auto opened = net::open_in_browser(runtime, *folder, "file manager not opened: ");
  co_return opened;
}

}  // namespace corvane::desktop
