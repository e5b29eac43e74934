#pragma once
// A small DevTools-protocol client: finds a page target on a local port and
// evaluates script in it, awaiting promises and returning JSON values.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace corvane::test {

class DevToolsPage {
 public:
  // Waits (bounded) for a page target whose URL starts with url_prefix.
  static std::unique_ptr<DevToolsPage> connect(unsigned short port, const std::string& url_prefix);
  ~DevToolsPage();

  // The expression's value (awaited when it is a promise); a thrown exception
  // becomes {"exception": text}.
  nlohmann::json evaluate(const std::string& expression);
  // Calls a raw protocol method and answers its result.
  nlohmann::json call(const std::string& method, const nlohmann::json& params);

 private:
  struct Impl;
  explicit DevToolsPage(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  int next_id_ = 1;
};

// Calls a host command from the page; answers {ok, value} with value as JSON text.
nlohmann::json invoke(DevToolsPage& page, const std::string& command, const std::string& args_json);
// Polls a page expression until it is truthy (90 s at most); answers the last value.
nlohmann::json wait_in_page(DevToolsPage& page, const std::string& expression);

// Whether something accepts TCP connections on 127.0.0.1:port.
bool port_open(unsigned short port);
// A port that was free a moment ago.
unsigned short free_port();

}  // namespace corvane::test
