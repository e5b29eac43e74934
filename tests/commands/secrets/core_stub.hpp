#pragma once
// A research core as the settings commands meet it: a loopback listener of the
// test process that records every "/runtime/config" body, answers it with a
// chosen status, and serves "/llm/codex/status" with a chosen reply. Its
// connection carries this process's own id and start time, so the loopback
// client's peer check passes.
#include <unistd.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostics/stub_server.hpp"
#include "core/core_record.hpp"
#include "core/process_identity.hpp"

namespace corvane::test {

class CoreStub {
 public:
  CoreStub() {
    auto bound = acceptance::StubServer::bind_loopback();
    if (!bound) throw std::runtime_error("core stub: " + bound.error());
    server_ = std::move(*bound);
    server_->start([this](const acceptance::StubRequest& request, acceptance::StubConnection& connection) {
      handle(request, connection);
    });
  }
  ~CoreStub() { server_->stop(); }

  core::CoreConnection connection() const {
    auto identity = core::core_process_identity(static_cast<std::uint32_t>(::getpid()));
    if (!identity) throw std::runtime_error(identity.error());
    return core::CoreConnection{std::string(40, 'a'), server_->port(), std::nullopt, "launch-test", identity->pid,
                                identity->creation_time};
  }

  // Statuses for the next "/runtime/config" posts, in order; 200 after them.
  void refuse_next_configs(std::vector<int> statuses) {
    std::lock_guard lock(mutex_);
    config_statuses_ = std::move(statuses);
  }
  void set_codex_reply(int status, std::string body) {
    std::lock_guard lock(mutex_);
    codex_status_ = status;
    codex_body_ = std::move(body);
  }
  void set_codex_status(const std::string& status) {
    set_codex_reply(200, R"({"ok":true,"status":")" + status + R"(","expires_at":1700000000})");
  }
  // Runs inside the codex reply, before it is sent.
  void on_codex_request(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    codex_hook_ = std::move(hook);
  }

  std::vector<std::string> config_bodies() const {
    std::lock_guard lock(mutex_);
    return config_bodies_;
  }
  int codex_requests() const {
    std::lock_guard lock(mutex_);
    return codex_requests_;
  }

 private:
  void handle(const acceptance::StubRequest& request, acceptance::StubConnection& connection) {
    const auto path = request.target.substr(0, request.target.find('?'));
    if (request.method == "POST" && path == "/runtime/config") {
      int status = 200;
      {
        std::lock_guard lock(mutex_);
        config_bodies_.push_back(request.body);
        if (!config_statuses_.empty()) {
          status = config_statuses_.front();
          config_statuses_.erase(config_statuses_.begin());
        }
      }
      // 204 is answered as a server sends it: no body, no length. The
      // connection then stays open until the client hangs up, so a client
      // that waited for a body would wait out its whole deadline.
      if (status == 204) {
        connection.send_all("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
        connection.hold_open();
      } else {
        connection.send_all(acceptance::json_reply(std::to_string(status) + " Status", "{\"ok\":true}"));
      }
      return;
    }
    if (request.method == "GET" && path == "/llm/codex/status") {
      std::function<void()> hook;
      int status = 0;
      std::string body;
      {
        std::lock_guard lock(mutex_);
        ++codex_requests_;
        hook = codex_hook_;
        status = codex_status_;
        body = codex_body_;
      }
      if (hook) hook();
      connection.send_all(acceptance::json_reply(std::to_string(status) + " Status", body));
      return;
    }
    connection.send_all(acceptance::json_reply("404 Not Found", "{}"));
  }

  std::unique_ptr<acceptance::StubServer> server_;
  mutable std::mutex mutex_;
  std::vector<std::string> config_bodies_;
  std::vector<int> config_statuses_;
  int codex_status_ = 200;
  std::string codex_body_ = R"({"ok":true,"status":"signed_out"})";
  std::function<void()> codex_hook_;
  int codex_requests_ = 0;
};

}  // namespace corvane::test
