#include "core/runtime_config_post.hpp"

#include <chrono>
#include <string>

#include "core/loopback_client.hpp"

namespace corvane::core {
namespace {
constexpr std::chrono::seconds kConfigDeadline{12};
constexpr std::uint64_t kConfigReplyLimit = 65536;
}  // namespace

boost::asio::awaitable<std::expected<void, std::string>> post_runtime_config(CoreConnection connection,
                                                                             nlohmann::json payload) {
  auto endpoint = url::parse("http://127.0.0.1:" + std::to_string(connection.port) + "/runtime/config");
  if (!endpoint) co_return std::unexpected(std::string(kInvalidConfigEndpointText));
  LoopbackRequest request{kConfigDeadline, "POST", std::move(*endpoint), std::move(connection), std::move(payload),
                          kConfigReplyLimit};
  auto reply = co_await send_core_request(std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  if (reply->status != 200) co_return std::unexpected("runtime config rejected (HTTP " + std::to_string(reply->status) + ")");
  co_return std::expected<void, std::string>{};
}

}  // namespace corvane::core
