// A cheap research-core operation as the page meets it (arguments as JSON text
// in, the dispatcher, core_request with its gate and cancel registry, the answer
// dumped as the bridge sends it) against a raw HTTP round trip to the same
// stand-in core, at 1 and at 64 requests in flight. Prints p50 and throughput of
// each and the ratios (goals: p50 within 1.5x of raw; core_request's throughput
// at 64 at least 4x that at 1). The two run in rounds that alternate which goes
// first; the ratios are medians of the rounds' ratios, the load printed beside
// them. It needs a keyring: it runs inside a private one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <stdlib.h>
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
constexpr int kRounds = 7;
// One after another, so many that the p50 is the steady trip's: on a virtual
// machine the first hundred or so after a burst of 64 are slower for either
// side while its threads' wake-ups settle, and a round of 100 measured mostly those.
constexpr int kTripsInARow = 1000;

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

// `workers` threads, each making `per_worker` round trips one after another.
template <class RoundTrip>
Measured in_flight(int workers, int per_worker, RoundTrip round_trip) {
  std::vector<std::vector<double>> times(static_cast<std::size_t>(workers));
  std::atomic<bool> failed{false};
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < per_worker && !failed; ++i) {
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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double load_now() {
  double load[1] = {0};
  return ::getloadavg(load, 1) == 1 ? load[0] : 0;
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
  in_flight(4, 50, page);  // warm-up
  in_flight(4, 50, raw);

  struct Pair {
    Measured page, raw;
  };
  // A and B alternately first, so that a change of load weighs on both.
  const auto paired = [&](int workers, int per_worker, int round) {
    Pair pair;
    if (round % 2 == 0) {
      pair.page = in_flight(workers, per_worker, page);
      pair.raw = in_flight(workers, per_worker, raw);
    } else {
      pair.raw = in_flight(workers, per_worker, raw);
      pair.page = in_flight(workers, per_worker, page);
    }
    return pair;
  };
  std::vector<double> p50_1, p50_64, throughput_64, scaling;
  std::vector<Pair> at_1, at_64;
  for (int round = 0; round < kRounds; ++round) {
    at_1.push_back(paired(1, kTripsInARow, round));
    at_64.push_back(paired(64, 10, round));
    const auto& one = at_1.back();
    const auto& many = at_64.back();
    p50_1.push_back(one.page.p50() / one.raw.p50());
    p50_64.push_back(many.page.p50() / many.raw.p50());
    throughput_64.push_back(many.page.per_second() / many.raw.per_second());
    scaling.push_back(many.page.per_second() / one.page.per_second());
    std::printf("  round %d: p50 ratio at 1 %.2f, at 64 %.2f; throughput 64 / 1 %.2f (load %.1f)\n", round + 1,
                p50_1.back(), p50_64.back(), scaling.back(), load_now());
  }

  const auto ms = [](double s) { return s * 1000.0; };
  const auto& last_1 = at_1.back();
  const auto& last_64 = at_64.back();
  std::printf("\npage -> core_request(health.get) -> page against raw HTTP GET /health, same stand-in core\n");
  std::printf("last round                p50 (ms)   requests/s\n");
  std::printf("  core_request,  1      %9.3f   %10.0f\n", ms(last_1.page.p50()), last_1.page.per_second());
  std::printf("  raw HTTP,      1      %9.3f   %10.0f\n", ms(last_1.raw.p50()), last_1.raw.per_second());
  std::printf("  core_request, 64      %9.3f   %10.0f\n", ms(last_64.page.p50()), last_64.page.per_second());
  std::printf("  raw HTTP,     64      %9.3f   %10.0f\n", ms(last_64.raw.p50()), last_64.raw.per_second());
  std::printf("medians of %d paired rounds (load %.1f):\n", kRounds, load_now());
  std::printf("  p50 ratio at 1  (goal <= 1.5): %.2f\n", median(p50_1));
  std::printf("  p50 ratio at 64 (goal <= 1.5): %.2f\n", median(p50_64));
  std::printf("  throughput against raw at 64 (goal >= 0.9): %.2f\n", median(throughput_64));
  std::printf("  core_request throughput 64 / 1 (goal >= 4): %.2f\n", median(scaling));
}

}  // namespace
}  // namespace corvane::test

int main(int argc, char** argv) { return corvane::test::run_tests_in_private_keyring(argc, argv); }
