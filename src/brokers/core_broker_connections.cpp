/*
 * Reads and changes broker connections through core operations. core_connection_map turns a
 * brokers.connections answer into an id-to-broker map and skips malformed elements.
 * find_broker_connection issues that same operation and looks up one id.
 * core_disconnect_connection issues brokers.disconnect and accepts only an explicit ok of true.
 */
#include "brokers/core_broker_connections.hpp"

#include "core/api/core_ops.hpp"

namespace corvane::brokers {

std::optional<CoreConnectionMap> core_connection_map(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto list = answer.find("connections");
  if (list == answer.end() || !list->is_array()) return std::nullopt;
  CoreConnectionMap map;
  for (const auto& element : *list) {
    if (!element.is_object()) continue;
    const auto id = element.find("connection_id");
    const auto broker = element.find("broker_id");
    if (id == element.end() || broker == element.end() || !id->is_string() || !broker->is_string()) continue;
    // Assignment through operator[] makes a later duplicate id replace an earlier one.
    map[id->get<std::string>()] = broker->get<std::string>();
  }
  return map;
}

boost::asio::awaitable<std::expected<std::optional<std::string>, std::string>> find_broker_connection(
    core::CoreConnection connection, std::string connection_id) {
  std::string op = "brokers.connections";
  std::optional<nlohmann::json> none;
  auto answer = co_await ops::call_core_op(op, none, none, connection, true);
  // Only a failed operation is an error. A malformed answer yields no broker instead.
  if (!answer) co_return std::unexpected(std::string(kBrokerConnectionUnreadable));
  const auto& data = answer->data;
  std::optional<std::string> broker;
  if (data.is_object()) {
    const auto list = data.find("connections");
    if (list != data.end() && list->is_array()) {
      for (const auto& element : *list) {
        if (!element.is_object()) continue;
        const auto id = element.find("connection_id");
        if (id == element.end() || !id->is_string() || id->get_ref<const std::string&>() != connection_id) continue;
        const auto found = element.find("broker_id");
        if (found != element.end() && found->is_string()) broker = found->get<std::string>();
        // The loop stops at the first matching id even when its broker_id is missing or not a
        // string, so a later valid duplicate is never seen.
        break;
      }
    }
  }
  co_return broker;
}

boost::asio::awaitable<std::expected<void, std::string>> core_disconnect_connection(core::CoreConnection connection,
                                                                                    std::string connection_id) {
  std::string op = "brokers.disconnect";
  std::optional<nlohmann::json> query;
  std::optional<nlohmann::json> body = nlohmann::json{{"connection_id", connection_id}};
  auto answer = co_await ops::call_core_op(op, query, body, connection, true);
  if (!answer) co_return std::unexpected(std::string(kLocalDisconnectFailed));
  const auto& data = answer->data;
  if (data.is_object()) {
    const auto ok = data.find("ok");
    // Only a JSON boolean true counts; an ok of the string "true" fails as
    // kAccountDisconnectFailed.
    if (ok != data.end() && *ok == true) co_return std::expected<void, std::string>{};
  }
  co_return std::unexpected(std::string(kAccountDisconnectFailed));
}

}  // namespace corvane::brokers
