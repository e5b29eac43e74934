#pragma once
// A Kite login as the connect step meets it: the application of the broker
// cleanup tests (real set-up, private keyring, brokers' stand-in as Kite), a
// fixed clock, a core control that records what the failure path asked of it,
// fake credential windows, and the stand-in core's record of what it was posted.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <map>
#include <optional>
#include <vector>

#include "brokers/cleanup/cleanup_harness.hpp"
#include "brokers/kite_connect.hpp"
#include "brokers/kite_settings.hpp"
#include "support/temp_dir.hpp"

namespace corvane::test {

// Records the failure path's requests; its stop answers what the test chose.
class RecordingCoreControl final : public CoreControl {
 public:
  boost::asio::awaitable<std::expected<void, std::string>> stop_core(AppHandle, std::chrono::seconds deadline) override {
    calls.push_back("stop " + std::to_string(deadline.count()));
    if (stop_failure) co_return std::unexpected(*stop_failure);
    co_return std::expected<void, std::string>{};
  }
  void reset_core_supervisor(const AppHandle&) override { calls.push_back("reset"); }
  void set_core_stopped(const AppHandle&) override { calls.push_back("stopped"); }
  void cancel_core_requests(const AppHandle&) override { calls.push_back("cancel"); }
  void cancel_broker_logins() override { calls.push_back("cancel logins"); }

  std::optional<std::string> stop_failure;
  std::vector<std::string> calls;
};

inline constexpr std::int64_t kNow = 1'800'000'000;  // 2027-01-15 08:00 UTC, a Friday

class KiteTest : public BrokerCleanupTest {
 protected:
  void SetUp() override {
    BrokerCleanupTest::SetUp();
    app.emplace();
    app->sign_in();
    auto& settings = brokers::kite_settings(app->app());
    settings.api_origin = stub.base(BrokerRole::KiteApi);
    settings.api_time_limit = std::chrono::seconds(5);
    settings.clock = [] { return kNow; };
    settings.core = control;
  }

  brokers::KiteSettings& settings() const { return brokers::kite_settings(app->app()); }

  // The seeded session: key K, secret S, token T0 (live at Kite), pin AB1234.
  std::string seed_session() {
    const auto t0 = live_token();
    store_key("portfolio/PORTFOLIO_KITE_API_KEY", "K");
    store_key("portfolio/ZERODHA_KITE_API_SECRET", "S");
    store_key("portfolio/PORTFOLIO_KITE_ACCESS_TOKEN", t0);
    store_key("portfolio/ZERODHA_KITE_ISSUED_AT", "1700000000");
    store_key("portfolio/ZERODHA_KITE_PINNED_USER_ID", "AB1234");
    return t0;
  }
  // The five Kite entries as stored (absent ones left out).
  static std::map<std::string, std::string> kite_entries() {
    std::map<std::string, std::string> held;
    for (const char* name : {"PORTFOLIO_KITE_API_KEY", "ZERODHA_KITE_API_SECRET", "PORTFOLIO_KITE_ACCESS_TOKEN",
                             "ZERODHA_KITE_ISSUED_AT", "ZERODHA_KITE_PINNED_USER_ID"}) {
      if (auto value = key(std::string("portfolio/") + name)) held[name] = *value;
    }
    return held;
  }

  std::size_t profile_checks() const {
    return stub.requests_to(broker_route(BrokerRole::KiteApi, "GET", "/user/profile")).size();
  }
  std::size_t stub_requests() const { return stub.requests().size(); }

  // The bodies the stand-in core took at "/runtime/config", in order.
  static std::vector<nlohmann::json> posted_configs(const StandinCore& core) {
    std::vector<nlohmann::json> bodies;
    std::ifstream in(core.data_dir() / "standin" / "runtime-config.jsonl");
    for (std::string line; std::getline(in, line);) {
      auto record = nlohmann::json::parse(line, nullptr, false);
      if (record.is_object()) bodies.push_back(record["body"]);
    }
    return bodies;
  }
  // The portfolio values of a full configuration.
  static nlohmann::json portfolio_values(const nlohmann::json& config) {
    for (const auto& entry : config.value("set", nlohmann::json::array())) {
      if (entry.value("scope", "") == "portfolio") return entry["values"];
    }
    return nlohmann::json::object();
  }

  // A credential window that answers this text and notes that it opened.
  void window_answers(const std::string& answer) {
    const auto text = files.path() / ("answer" + std::to_string(++windows));
    std::ofstream(text, std::ios::binary) << answer;
    const auto program = files.path() / ("window" + std::to_string(windows));
    std::ofstream(program) << "#!/bin/sh\ncat > '" << (files.path() / "request").string() << "'\ntouch '"
                           << (files.path() / "opened").string() << "'\ncat '" << text.string() << "'\n";
    ::chmod(program.c_str(), 0755);
    settings().form_program = program;
  }
  bool window_opened() const { return std::filesystem::exists(files.path() / "opened"); }
  std::string window_request() const { return read_file(files.path() / "request"); }

  std::optional<CleanupApp> app;
  std::shared_ptr<RecordingCoreControl> control = std::make_shared<RecordingCoreControl>();
  TempDir files;
  int windows = 0;
};

}  // namespace corvane::test
