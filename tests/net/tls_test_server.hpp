#pragma once
// A real TLS server on a loopback port for the HTTPS client's tests, serving a
// certificate from make_test_certificates, and a CONNECT proxy beside it. One connection
// at a time: each request gets the scripted answer, then the connection closes.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_certificates.hpp"

namespace corvane::net::test {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::string head;  // everything before the empty line
  std::string body;
};

struct ScriptedAnswer {
  std::string raw;                       // written as is
  std::chrono::milliseconds delay{0};    // before writing
};

class TlsTestServer {
 public:
  using Script = std::function<ScriptedAnswer(const ReceivedRequest&)>;
  TlsTestServer(const corvane::test::TestCertificates& certificates, Script script);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::vector<ReceivedRequest> requests() const;

 private:
  void serve();

  Script script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  void* context_ = nullptr;  // SSL_CTX
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

// Answers CONNECT with a tunnel to 127.0.0.1:<target_port>, whatever host the line names.
class ConnectProxy {
 public:
  explicit ConnectProxy(std::uint16_t target_port);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  std::uint16_t port() const { return port_; }
  std::vector<std::string> connect_lines() const;

 private:
  void serve();

  std::uint16_t target_port_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

}  // namespace corvane::net::test
