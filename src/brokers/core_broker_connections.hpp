#pragma once
// What the host asks the research core about broker connections: the map of
// its connections, the broker of one connection, and the disconnect of one.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/core_record.hpp"

namespace corvane::brokers {

inline constexpr std::string_view kBrokerConnectionUnreadable = "Could not read broker connection.";
inline constexpr std::string_view kLocalDisconnectFailed = "Could not disconnect the local broker session.";
inline constexpr std::string_view kAccountDisconnectFailed = "Could not disconnect this account.";

// Connection id -> broker id, ordered by connection id.
using CoreConnectionMap = std::map<std::string, std::string>;

// The map of a "brokers.connections" answer: every element of its
// "connections" array that is an object with string "connection_id" and
// "broker_id" (a later duplicate replaces an earlier one); nothing when the
// answer is not an object with a "connections" array.
std::optional<CoreConnectionMap> core_connection_map(const nlohmann::json& answer);

// The broker id of the first listed element whose "connection_id" is the id
// (its "broker_id" must be a string); nothing when none matches or the answer
// has another shape; kBrokerConnectionUnreadable when the operation fails.
boost::asio::awaitable<std::expected<std::optional<std::string>, std::string>> find_broker_connection(
    core::CoreConnection connection, std::string connection_id);

// "brokers.disconnect" with {"connection_id": id}: nothing when the answer is
// an object whose "ok" is true; kLocalDisconnectFailed when the operation
// fails; kAccountDisconnectFailed for any other answer.
boost::asio::awaitable<std::expected<void, std::string>> core_disconnect_connection(core::CoreConnection connection,
                                                                                    std::string connection_id);

}  // namespace corvane::brokers
