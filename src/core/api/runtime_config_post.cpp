/*
 * Posts a payload to the running core's "/runtime/config" on the loopback address and the
 * connection's port, with a 12-second deadline and a 64 KiB cap on the reply; transport errors are
 * passed back as they are.
 */
#include "core/api/runtime_config_post.hpp"

#include <string>

#include "core/loopback/loopback_client.hpp"
#include "url/url.hpp"

namespace corvane::core {

boost::asio::awaitable<std::expected<void, std::string>> post_runtime_config(CoreConnection connection,
                                                                            nlohmann::json payload) {
  auto address = url::parse("http://127.0.0.1:" + std::to_string(connection.port) + "/runtime/config");
  if (!address) co_return std::unexpected(std::string("Invalid core config endpoint."));
  LoopbackRequest request;
  request.deadline = std::chrono::seconds(12);
  request.method = "POST";
  request.request_url = std::move(*address);
  request.connection = std::move(connection);
  request.body = std::move(payload);
  request.max_reply = 65536;
  auto reply = co_await send_core_request(std::move(request));
  if (!reply) co_return std::unexpected(reply.error());
  // Any other status, including another 2xx such as 204, becomes an error that names the status.
  if (reply->status != 200) co_return std::unexpected("runtime config rejected (HTTP " + std::to_string(reply->status) + ")");
  co_return std::expected<void, std::string>{};
}

}  // namespace corvane::core
