// Round trips of send_core_request GET "/health" against the stand-in core, 1,000
// sequential exchanges, against one curl process making the same 1,000 requests
// (a -K file, so process start-up is left out). Both open a connection per request,
// since the stand-in closes every connection. Prints p50, p99 and their ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/loopback/loopback_client.hpp"
#include "support/standin_core.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr int kExchanges = 1000;

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

// Connection and URL are taken by value, so the coroutine frame holds its own copies while it is
// suspended.
boost::asio::awaitable<std::vector<double>> timed_exchanges(corvane::core::CoreConnection connection,
                                                            corvane::url::Url url) {
  std::vector<double> seconds;
  for (int i = 0; i < kExchanges; ++i) {
    const auto start = std::chrono::steady_clock::now();
    // A new request each time, since it is moved into send_core_request.
    corvane::core::LoopbackRequest request{std::chrono::seconds(12), "GET", url, connection, std::nullopt, 65536, nullptr};
    auto reply = co_await corvane::core::send_core_request(std::move(request));
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // The time is recorded before the check, but any failure or non-200 status ends the whole run.
    if (!reply || reply->status != 200) {
      std::fprintf(stderr, "exchange failed: %s\n", reply ? "status" : reply.error().c_str());
      std::exit(1);
    }
  }
  co_return seconds;
}

std::vector<double> host_client_times(const corvane::core::CoreConnection& connection) {
  const auto url = corvane::url::parse("http://127.0.0.1:" + std::to_string(connection.port) + "/health");
  boost::asio::io_context io;
  // The future yields the vector once io.run() returns after the coroutine finishes; get()
  // rethrows anything the coroutine threw.
  auto times = boost::asio::co_spawn(io, timed_exchanges(connection, *url), boost::asio::use_future);
  io.run();
  return times.get();
}

std::vector<double> curl_times(const corvane::core::CoreConnection& connection, const std::filesystem::path& dir) {
  const auto config = dir / "curl.conf";
  {
    std::ofstream out(config);
    // Written once, before the URLs and with no `next`, so the header and the per-transfer time
    // line hold for every transfer.
    out << "header = \"Authorization: Bearer " << connection.control_token << "\"\n";
    out << "write-out = \"%{time_total}\\n\"\n";
    for (int i = 0; i < kExchanges; ++i) {
      out << "url = \"http://127.0.0.1:" << connection.port << "/health\"\noutput = \"/dev/null\"\n";
    }
  }
  const auto command = "curl -s -K '" + config.string() + "'";
  // Reads curl's standard output, where each transfer's write-out line gives its total time in
  // seconds.
  FILE* pipe = ::popen(command.c_str(), "r");
  std::vector<double> seconds;
  char line[64];
  while (pipe && std::fgets(line, sizeof line, pipe)) seconds.push_back(std::strtod(line, nullptr));
  if (pipe) ::pclose(pipe);
  // Any count other than one line per URL ends the run.
  if (seconds.size() != kExchanges) {
    std::fprintf(stderr, "curl made %zu exchanges\n", seconds.size());
    std::exit(1);
  }
  return seconds;
}

}  // namespace

int main() {
  corvane::test::StandinCore core;
  corvane::test::TempDir temp;
  // The warm-up's times are discarded.
  host_client_times(core.connection());  // warm-up
  const auto host = host_client_times(core.connection());
  // Runs after the host client, always in that order.
  const auto curl = curl_times(core.connection(), temp.path());
  const auto ms = [](double s) { return s * 1000.0; };
  std::printf("loopback round trip, GET /health, %d sequential exchanges\n", kExchanges);
  std::printf("                      p50 (ms)   p99 (ms)\n");
  std::printf("  send_core_request   %8.3f   %8.3f\n", ms(percentile(host, 0.5)), ms(percentile(host, 0.99)));
  std::printf("  curl                %8.3f   %8.3f\n", ms(percentile(curl, 0.5)), ms(percentile(curl, 0.99)));
  // A ratio above 1 means send_core_request was slower than curl at that percentile.
  std::printf("  ratio               %8.2f   %8.2f\n", percentile(host, 0.5) / percentile(curl, 0.5),
              percentile(host, 0.99) / percentile(curl, 0.99));
  return 0;
}
