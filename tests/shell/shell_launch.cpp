/*
 * Starts the program with its DevTools endpoint on a loopback port chosen for each launch, and
 * gives tests a DevTools page only once that page's host bridge answers. LaunchedShell chooses the
 * port before it starts the process, and open_page adds the program's output when
 * open_bridged_page fails.
 */
#include "shell/shell_launch.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace corvane::test {
namespace {

std::map<std::string, std::string> with_devtools(std::map<std::string, std::string> environment,
                                                 unsigned short port) {
  environment["QTWEBENGINE_REMOTE_DEBUGGING"] = "127.0.0.1:" + std::to_string(port);
  return environment;
}

std::vector<std::string> argv_of(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

std::unique_ptr<DevToolsPage> open_bridged_page(unsigned short port, const std::string& url) {
  try {
    auto page = DevToolsPage::connect(port, url);
    const auto bridge =
        wait_in_page(*page, "typeof window.__corvaneHost !== 'undefined' && typeof window.__corvaneHost.invoke");
    // If __corvaneHost is undefined, the && yields false, so only the string "function" counts as
    // a ready bridge.
    if (bridge == "function") return page;
    ADD_FAILURE() << "the page " << url << " never had its host bridge (it answered " << bridge.dump() << ")";
  } catch (const std::runtime_error& failure) {
    // Connect or wait failures are recorded as non-fatal test failures, and the function returns
    // null.
    ADD_FAILURE() << failure.what();
  }
  return nullptr;
}

// port_ is declared before process_, so it holds the free port before process_ reads it; swapping
// the two members would start the program with an unset port.
LaunchedShell::LaunchedShell(const std::filesystem::path& program, const std::vector<std::string>& args,
                             std::map<std::string, std::string> environment, const std::filesystem::path& capture_dir)
    : port_(free_port()),
      process_(program, argv_of(program, args), with_devtools(std::move(environment), port_), capture_dir) {}

std::unique_ptr<DevToolsPage> LaunchedShell::open_page(const std::string& url) {
  auto page = open_bridged_page(port_, url);
  if (!page) ADD_FAILURE() << "the program printed: " << output();
  return page;
}

}  // namespace corvane::test
