#pragma once
// A real TLS server on a loopback port for the HTTPS client's tests, with a
// throwaway CA made at run time, and a CONNECT proxy beside it. One connection
// at a time: each request gets the scripted answer, then the connection closes.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::net::test {

// A CA and one server certificate it signed, as PEM texts.
struct TestPki {
  std::string ca_pem;
  std::string server_cert_pem;
  std::string server_key_pem;
};

// The server certificate names the DNS names and IPv4 addresses given.
TestPki make_test_pki(const std::vector<std::string>& dns_names, const std::vector<std::string>& ipv4s);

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
  TlsTestServer(const TestPki& pki, Script script);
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

// Writes the text to a file and answers its path.
std::filesystem::path write_file(const std::filesystem::path& path, const std::string& text);

}  // namespace corvane::net::test
