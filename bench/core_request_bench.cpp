// A cheap research-core operation as the page meets it (arguments as JSON text
// in, the dispatcher, core_request with its gate and cancel registry, the answer
// dumped as the bridge sends it) against a raw HTTP round trip to the same
// stand-in core, at 1 and at 64 requests in flight. Prints p50 and throughput of
// each and the ratios (goals: p50 within 1.5x of raw; core_request's throughput
// at 64 at least 4x that at 1). It needs a keyring: it runs inside a private one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "commands/core/core_host_harness.hpp"
#include "support/keyring_fixture.hpp"

namespace corvane::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPerWorker = 300;

struct Measured {
  std::vector<double> seconds;  // each round trip
  double wall = 0;              // the whole run
  double p50() const {
    auto sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
  double per_second() const { return static_cast<double>(seconds.size()) / wall; }
};

// `workers` threads, each making kPerWorker round trips one after another.
template <class RoundTrip>
Measured in_flight(int workers, RoundTrip round_trip) {
  std::vector<std::vector<double>> times(static_cast<std::size_t>(workers));
  std::atomic<bool> failed{false};
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kPerWorker && !failed; ++i) {
        const auto begun = Clock::now();
        if (!round_trip()) failed = true;
        times[static_cast<std::size_t>(w)].push_back(std::chrono::duration<double>(Clock::now() - begun).count());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  Measured run;
  run.wall = std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& list : times) run.seconds.insert(run.seconds.end(), list.begin(), list.end());
  if (failed) ADD_FAILURE() << "a round trip failed";
  return run;
}

// GET /health with the control token over a fresh connection, read to the end.
bool raw_round_trip(const core::CoreConnection& connection) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(connection.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const std::string request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(connection.port) +
                              "\r\nConnection: close\r\nAuthorization: Bearer " + connection.control_token +
                              "\r\nContent-Length: 0\r\n\r\n";
  ok = ok && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  std::string reply;
  char buffer[8192];
  for (ssize_t n; ok && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return ok && reply.starts_with("HTTP/1.1 200");
}

// What the page does: its arguments as text, the answer as the text the bridge sends.
bool page_round_trip(const CoreHostApp& host) {
  const auto outcome = host.call("core_request", nlohmann::json{{"operation", "health.get"}});
  if (!outcome) return false;
  const std::string page_text = outcome->dump();
  return !page_text.empty() && (*outcome)[0] == 200;
}

TEST(CoreRequestBench, PageRoundTripAgainstRawHttp) {
  PrivateKeyring::current().reset();
  CoreHostApp host;
  sign_in(host.host());
  ASSERT_EQ(shown(host.call("core_ensure_started")), "answer null");
  const auto connection = host.connection();
  ASSERT_TRUE(connection);

  const auto page = [&] { return page_round_trip(host); };
  const auto raw = [&] { return raw_round_trip(*connection); };
  in_flight(4, page);  // warm-up
  in_flight(4, raw);
  const Measured page_1 = in_flight(1, page);
  const Measured raw_1 = in_flight(1, raw);
  const Measured page_64 = in_flight(64, page);
  const Measured raw_64 = in_flight(64, raw);

  const auto ms = [](double s) { return s * 1000.0; };
  std::printf("\npage -> core_request(health.get) -> page against raw HTTP GET /health, same stand-in core\n");
  std::printf("                         p50 (ms)   requests/s\n");
  std::printf("  core_request,  1      %9.3f   %10.0f\n", ms(page_1.p50()), page_1.per_second());
  std::printf("  raw HTTP,      1      %9.3f   %10.0f\n", ms(raw_1.p50()), raw_1.per_second());
  std::printf("  core_request, 64      %9.3f   %10.0f\n", ms(page_64.p50()), page_64.per_second());
  std::printf("  raw HTTP,     64      %9.3f   %10.0f\n", ms(raw_64.p50()), raw_64.per_second());
  std::printf("  p50 ratio at 1  (goal <= 1.5): %.2f\n", page_1.p50() / raw_1.p50());
  std::printf("  p50 ratio at 64 (goal <= 1.5): %.2f\n", page_64.p50() / raw_64.p50());
  std::printf("  core_request throughput 64 / 1 (goal >= 4): %.2f\n", page_64.per_second() / page_1.per_second());
}

}  // namespace
}  // namespace corvane::test

int main(int argc, char** argv) { return corvane::test::run_tests_in_private_keyring(argc, argv); }
