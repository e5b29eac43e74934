#include "core/stop_core.hpp"

namespace corvane::core {

boost::asio::awaitable<std::expected<void, std::string>> stop_core(AppState& state, std::chrono::seconds) {
  state.core_enabled.exchange(false);
  co_return std::expected<void, std::string>{};
}

}  // namespace corvane::core
