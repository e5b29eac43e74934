#pragma once
// The real program as the real-shell tests start it: its page's DevTools on a
// loopback port of the launch's own, and pages taken only once their host
// bridge is up, so a test's first call never races the page's start.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/devtools.hpp"
#include "support/child_process.hpp"

namespace corvane::test {

inline const std::string kMainPage = "corvane-app://localhost/index.html";

// Waits for a page target whose URL starts with `url` on the DevTools port and
// for its bridge (window.__corvaneHost.invoke); null, with the test failed
// saying which of the two never came, when either does not.
std::unique_ptr<DevToolsPage> open_bridged_page(unsigned short port, const std::string& url = kMainPage);

class LaunchedShell {
 public:
  // Starts `program` with `args` after its own name, in exactly `environment`
  // plus QTWEBENGINE_REMOTE_DEBUGGING on a free port; its output goes to
  // files in capture_dir.
  LaunchedShell(const std::filesystem::path& program, const std::vector<std::string>& args,
                std::map<std::string, std::string> environment, const std::filesystem::path& capture_dir);

  ChildProcess& process() { return process_; }
  unsigned short port() const { return port_; }
  // What the program printed so far, for failure messages.
  std::string output() const { return process_.stdout_text() + process_.stderr_text(); }

  // open_bridged_page on this launch's port; a failure carries the program's output.
  std::unique_ptr<DevToolsPage> open_page(const std::string& url = kMainPage);

 private:
  unsigned short port_;
  ChildProcess process_;
};

}  // namespace corvane::test
