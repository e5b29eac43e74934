#pragma once
// The system browser for tests of the loopback logins: a fake xdg-open at the
// head of PATH that hands the address to build/bin/test-browser, which plays
// the scenario the test set (see tools/test_browser/main.cpp) and writes what
// it saw as JSON.
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/temp_dir.hpp"

namespace corvane::test {

class TestBrowser {
 public:
  // "nothing", "exit N", "broker" or "broker-rogue:<names>".
  explicit TestBrowser(const std::string& scenario = "nothing");
  ~TestBrowser();
  TestBrowser(const TestBrowser&) = delete;
  TestBrowser& operator=(const TestBrowser&) = delete;

  void set_scenario(const std::string& scenario);
  // The record of the last visit, once written; nothing when none came in time.
  std::optional<nlohmann::json> record(std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
  // Forgets the last record.
  void clear();

 private:
  TempDir dir_;
  std::string saved_path_;
};

}  // namespace corvane::test
