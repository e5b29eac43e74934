#pragma once
// The road of one research request from the web interface: its id in the cancel
// registry, the connection gate, the operation, and the news images it names.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "core/api/core_ops.hpp"

namespace corvane::core {

struct CoreRequestArgs {
  std::string operation;
  std::optional<nlohmann::json> query;  // a JSON null counts as absent
  std::optional<nlohmann::json> body;
  std::optional<std::uint64_t> request_id;  // absent: drawn from the process-wide counter
};

boost::asio::awaitable<ops::CoreOpResult> core_request(AppHandle app, CoreRequestArgs args);

// True when the signal reached a request still waiting on it.
bool cancel_core_request(const AppHandle& app, std::uint64_t request_id);

// The normalised address of every "image_url" text in the value, depth first,
// object keys in ascending order.
void collect_image_urls(const nlohmann::json& value, std::vector<std::string>& found);

}  // namespace corvane::core
