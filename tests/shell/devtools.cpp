#include "shell/devtools.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace corvane::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

struct DevToolsPage::Impl {
  asio::io_context io;
  beast::websocket::stream<beast::tcp_stream> ws{io};
};

namespace {

// Any failure, whether a refused connection, the 5 s expiry or an unparsable body, yields nullopt
// so that connect keeps polling.
std::optional<nlohmann::json> get_json(unsigned short port, const std::string& target) {
  try {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(5));
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    beast::http::request<beast::http::empty_body> request(beast::http::verb::get, target, 11);
    request.set(beast::http::field::host, "127.0.0.1");
    beast::http::write(stream, request);
    beast::flat_buffer buffer;
    beast::http::response<beast::http::string_body> response;
    beast::http::read(stream, buffer, response);
    return nlohmann::json::parse(response.body());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

DevToolsPage::DevToolsPage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DevToolsPage::~DevToolsPage() = default;

std::unique_ptr<DevToolsPage> DevToolsPage::connect(unsigned short port, const std::string& url_prefix) {
  // A web engine starting on a loaded machine may take a minute and more.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (std::chrono::steady_clock::now() < give_up) {
    if (auto targets = get_json(port, "/json/list")) {
      for (const auto& target : *targets) {
        if (target.value("type", "") != "page" || !target.value("url", "").starts_with(url_prefix)) continue;
        const std::string ws_url = target.at("webSocketDebuggerUrl");
        const auto path = ws_url.substr(ws_url.find('/', std::string("ws://").size()));
        auto impl = std::make_unique<Impl>();
        beast::get_lowest_layer(impl->ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        impl->ws.handshake("127.0.0.1:" + std::to_string(port), path);
        return std::unique_ptr<DevToolsPage>(new DevToolsPage(std::move(impl)));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  throw std::runtime_error("no DevTools page target " + url_prefix + " on port " + std::to_string(port) +
                           " within 180 s");
}

nlohmann::json DevToolsPage::call(const std::string& method, const nlohmann::json& params) {
  const int id = next_id_++;
  impl_->ws.write(asio::buffer(nlohmann::json{{"id", id}, {"method", method}, {"params", params}}.dump()));
  // Read asynchronously, since only asynchronous reads honour the expiry: a page
  // that never answers fails the test instead of hanging it.
  // Longer than the page-side wait of wait_in_page, which answers within it.
  beast::get_lowest_layer(impl_->ws).expires_after(std::chrono::seconds(150));
  // The single deadline set before the loop covers every read, so unrelated messages arriving do
  // not extend it.
  while (true) {
    beast::flat_buffer buffer;
    boost::system::error_code error;
    impl_->ws.async_read(buffer, [&error](boost::system::error_code e, std::size_t) { error = e; });
    // run() leaves the context stopped once it runs out of work, so restart is needed before each
    // run; run then returns when this read's handler has set error.
    impl_->io.restart();
    impl_->io.run();
    if (error) throw std::runtime_error("no DevTools answer to " + method + ": " + error.message());
    auto message = nlohmann::json::parse(beast::buffers_to_string(buffer.data()));
    // Events and stale replies carry no matching id (an absent id reads as 0) and are skipped.
    if (message.value("id", 0) != id) continue;
    // The deadline is cleared so the timer does not cut the socket between calls.
    beast::get_lowest_layer(impl_->ws).expires_never();
    if (message.contains("error")) throw std::runtime_error(message["error"].dump());
    return message["result"];
  }
}

nlohmann::json DevToolsPage::evaluate(const std::string& expression) {
  nlohmann::json result;
  // While the page is still loading its document, the context may be replaced under us.
  for (int attempt = 0;; ++attempt) {
    try {
      result = call("Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
      break;
    } catch (const std::runtime_error& e) {
      // Only errors whose text mentions "context" are retried, 100 ms apart and up to 100 retries
      // (about 10 s); any other error is rethrown at once.
      if (attempt >= 100 || std::string(e.what()).find("context") == std::string::npos) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // An exception thrown in the page comes back as {"exception": text} instead of a C++ throw. The
  // text is taken from the exception's value (strings as they are, others as JSON), else its
  // description, else the details text.
  if (result.contains("exceptionDetails")) {
    const auto& details = result["exceptionDetails"];
    std::string text = details.value("text", "");
    if (details.contains("exception")) {
      const auto& exception = details["exception"];
      if (exception.contains("value")) text = exception["value"].is_string() ? exception["value"].get<std::string>() : exception["value"].dump();
      else text = exception.value("description", text);
    }
    return {{"exception", text}};
  }
  // An undefined result has no value and becomes JSON null.
  return result["result"].value("value", nlohmann::json());
}

bool port_open(unsigned short port) {
  try {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Binding port 0 lets the system pick a free port; the acceptor closes on return, leaving the port
// unbound for the caller.
unsigned short free_port() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

// Both arguments are JSON-encoded as string literals, so quotes in them are escaped and args_json
// reaches the page as a string. A rejection is caught in the page and returned as {ok: false,
// value}.
nlohmann::json invoke(DevToolsPage& page, const std::string& command, const std::string& args_json) {
  return page.evaluate("(async () => { try { return {ok: true, value: await window.__corvaneHost.invoke(" +
                       nlohmann::json(command).dump() + ", " + nlohmann::json(args_json).dump() +
                       ")}; } catch (e) { return {ok: false, value: e}; } })()");
}

// Resolves with the first truthy value, polling every 20 ms, or with the last value after 90 s,
// which stays inside call's 150 s read deadline.
nlohmann::json wait_in_page(DevToolsPage& page, const std::string& expression) {
  // Generous for a loaded machine; a condition that holds ends the wait at once.
  return page.evaluate("new Promise((resolve) => { const start = Date.now(); const poll = () => { const v = (" +
                       expression + "); if (v || Date.now() - start > 90000) resolve(v); else setTimeout(poll, 20); }; poll(); })");
}

}  // namespace corvane::test
