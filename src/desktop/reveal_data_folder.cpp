/*
 * Resolves the folder with the non-throwing std::filesystem::canonical, which fails for a path
 * that does not exist. It then hands the resolved path to reveal_in_explorer and returns its
 * answer unchanged.
 */
#include "desktop/reveal_data_folder.hpp"

#include "desktop/reveal.hpp"

namespace corvane::desktop {

boost::asio::awaitable<std::expected<void, std::string>> reveal_data_folder(AsyncRuntime& runtime,
                                                                            std::filesystem::path data_folder) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(data_folder, error);
  if (error) co_return std::unexpected(std::string("The data folder does not exist yet."));
  auto shown = co_await reveal_in_explorer(runtime, std::move(canonical));
  co_return shown;
}

}  // namespace corvane::desktop
