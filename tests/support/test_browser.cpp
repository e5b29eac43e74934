/*
 * Puts a temporary directory holding an executable xdg-open script at the front of PATH. The
 * script runs the test-browser binary with this directory's scenario and record files, plus
 * whatever address it was given. The destructor puts the saved PATH back.
 */
#include "support/test_browser.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/test_paths.hpp"

namespace corvane::test {

TestBrowser::TestBrowser(const std::string& scenario) : saved_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
  const auto script = dir_.path() / "xdg-open";
  std::ofstream(script) << "#!/bin/sh\nexec '" << (bin_dir() / "test-browser").string() << "' --scenario '"
                        << (dir_.path() / "scenario").string() << "' --record '" << (dir_.path() / "record.json").string()
                        << "' \"$@\"\n";
  // owner_all gives the owner read, write and execute, which the shell needs to run the script.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  set_scenario(scenario);
  ::setenv("PATH", (dir_.path().string() + ":" + saved_path_).c_str(), 1);
}

TestBrowser::~TestBrowser() { ::setenv("PATH", saved_path_.c_str(), 1); }

void TestBrowser::set_scenario(const std::string& scenario) {
  std::ofstream(dir_.path() / "scenario") << scenario << "\n";
}

std::optional<nlohmann::json> TestBrowser::record(std::chrono::milliseconds limit) const {
  const auto file = dir_.path() / "record.json";
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(file);
  // Parsing without exceptions turns an unreadable or half-written record into nothing rather than
  // a throw.
  auto parsed = nlohmann::json::parse(in, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

void TestBrowser::clear() {
  std::error_code ignored;
  // Ignoring the error makes clearing a missing record a no-op.
  std::filesystem::remove(dir_.path() / "record.json", ignored);
}

}  // namespace corvane::test
