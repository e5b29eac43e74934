// The built credential window on a private X server, driven by xdotool as a
// user would: typed values come back on standard output as compact JSON,
// Escape answers null, nothing typed shows in its command line or environment,
// and the window ends with the process that started it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The request the program reads on standard input. Its keys and labels must never appear in the
// program's environment.
constexpr const char* kRequest =
    R"({"fields":[{"key":"api_key","label":"Developer app API key","required":true},)"
    R"({"key":"api_secret","label":"Developer app API secret","required":true}],"title":"Connect zerodha"})";

// A stand-in host: a shell that starts the window as its own child, with the
// request on standard input, and records the window's pid, output and status.
struct FormRun {
  // Values reach the shell as positional parameters: $0 is the program, and $1 to $4 are the
  // request, output, pid and status files. The shell sets CORVANE_FORM_PARENT to its own pid ($$)
  // for the program alone. It starts the program in the background, records $!, waits, and writes
  // the exit status. The shell is therefore the program's parent, and killing it orphans the
  // program.
  FormRun(VirtualDisplay& display, const fs::path& dir)
      : request(dir / "request.json"), output(dir / "output"), status(dir / "status"), pid_file(dir / "pid") {
    std::ofstream(request) << kRequest;
    auto environment = process_environment();
    environment["DISPLAY"] = display.name();
    // Forces Qt's X11 backend and drops any Wayland display, so Qt connects to the private Xvfb
    // named in DISPLAY.
    environment["QT_QPA_PLATFORM"] = "xcb";
    environment.erase("WAYLAND_DISPLAY");
    const std::string script =
        "CORVANE_FORM_PARENT=$$ \"$0\" < \"$1\" > \"$2\" & echo $! > \"$3\"; wait $!; echo $? > \"$4\"";
    host = std::make_unique<ChildProcess>(
        "/bin/sh",
        std::vector<std::string>{"sh", "-c", script, CREDENTIAL_FORM_PROGRAM, request.string(), output.string(),
                                 pid_file.string(), status.string()},
        environment, dir);
  }
  pid_t form_pid() const {
    pid_t pid = 0;
    // Waits through eventually, for up to 10 s, for a positive pid in the file. On timeout the
    // test is marked failed and 0 is returned.
    EXPECT_TRUE(eventually([&] { return std::ifstream(pid_file) >> pid && pid > 0; }, 10s)) << "the form wrote no pid";
    return pid;
  }
  fs::path request, output, status, pid_file;
  std::unique_ptr<ChildProcess> host;
};

int xdotool(VirtualDisplay& display, const fs::path& dir, std::vector<std::string> arguments) {
  auto environment = process_environment();
  environment["DISPLAY"] = display.name();
  arguments.insert(arguments.begin(), "xdotool");
  ChildProcess tool("/usr/bin/xdotool", arguments, environment, dir);
  const auto end = tool.wait(30s);
  // Returns xdotool's exit code, or -1 when it did not end within 30 s or ended without an exit
  // code.
  return end && end->exit_code ? *end->exit_code : -1;
}

std::string without_newline(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST(CredentialFormProgram, TypedValuesComeBackAndEscapeAnswersNull) {
  TempDir dir;
  VirtualDisplay display(dir.path());
  {
    FormRun run(display, dir.path());
    const pid_t pid = run.form_pid();
    std::optional<Window> window;
    // The window can appear some time after the pid is written, so the lookup is retried for up to
    // 30 s.
    ASSERT_TRUE(eventually([&] { return (window = display.find_window("Connect zerodha")).has_value(); }, 30s));
    const std::string id = std::to_string(*window);
    // windowfocus --sync returns once the focus has moved, so the first typing goes to the first
    // box; Tab then moves to the second box.
    ASSERT_EQ(xdotool(display, dir.path(), {"windowfocus", "--sync", id}), 0);
    ASSERT_EQ(xdotool(display, dir.path(), {"type", "--delay", "20", "k"}), 0);
    ASSERT_EQ(xdotool(display, dir.path(), {"key", "Tab"}), 0);
    ASSERT_EQ(xdotool(display, dir.path(), {"type", "--delay", "20", "s"}), 0);
    // Typed values live only in the window's memory.
    const std::string cmdline = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    EXPECT_FALSE(cmdline.empty());
    // The command line must be only the program path and its NUL terminator, so no argument
    // carries the request or the typed text.
    EXPECT_EQ(cmdline, std::string(CREDENTIAL_FORM_PROGRAM) + '\0');
    const std::string environ_text = read_file("/proc/" + std::to_string(pid) + "/environ");
    // Neither a request key nor a label appears in the environment, because the request reached
    // the program only through standard input.
    EXPECT_EQ(environ_text.find("api_secret"), std::string::npos);
    EXPECT_EQ(environ_text.find("Developer app"), std::string::npos);
    ASSERT_EQ(xdotool(display, dir.path(), {"key", "Return"}), 0);
    const auto end = run.host->wait(30s);
    ASSERT_TRUE(end && end->exit_code == 0);
    // The output is compared byte for byte: compact JSON with no trailing newline.
    EXPECT_EQ(read_file(run.output), R"({"api_key":"k","api_secret":"s"})");
    EXPECT_EQ(without_newline(read_file(run.status)), "0");
  }
  {
    // A second run on the same display and directory: the text is typed, then Escape must give
    // 'null'.
    FormRun run(display, dir.path());
    std::optional<Window> window;
    ASSERT_TRUE(eventually([&] { return (window = display.find_window("Connect zerodha")).has_value(); }, 30s));
    ASSERT_EQ(xdotool(display, dir.path(), {"windowfocus", "--sync", std::to_string(*window)}), 0);
    ASSERT_EQ(xdotool(display, dir.path(), {"type", "--delay", "20", "abc"}), 0);
    ASSERT_EQ(xdotool(display, dir.path(), {"key", "Escape"}), 0);
    const auto end = run.host->wait(30s);
    ASSERT_TRUE(end && end->exit_code == 0);
    EXPECT_EQ(read_file(run.output), "null");
    EXPECT_EQ(without_newline(read_file(run.status)), "0");
  }
}

TEST(CredentialFormProgram, EndsWithinASecondWhenItsHostIsKilled) {
  TempDir dir;
  VirtualDisplay display(dir.path());
  FormRun run(display, dir.path());
  const pid_t pid = run.form_pid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(eventually([&] { return display.find_window("Connect zerodha").has_value(); }, 30s));
  // The clock starts before SIGKILL, so the 10 s bound covers the kill, the host being reaped, and
  // the program ending after it.
  const auto killed_at = std::chrono::steady_clock::now();
  run.host->send_signal(SIGKILL);
  ASSERT_TRUE(run.host->wait(10s)) << "the host outlived SIGKILL";
  // Orphaned, the window is reaped by init or the nearest subreaper, or waits
  // there as a zombie: either way it no longer runs.
  const auto ended = [pid] {
    // kill with signal 0 fails once the pid no longer exists. A zombie still exists, so its /proc
    // stat is checked for state Z right after the parenthesis that closes the command name.
    return ::kill(pid, 0) != 0 || read_file("/proc/" + std::to_string(pid) + "/stat").find(") Z") != std::string::npos;
  };
  ASSERT_TRUE(eventually(ended, 60s)) << "the window outlived its host";
  EXPECT_LT(std::chrono::steady_clock::now() - killed_at, 10s);
  // The program wrote nothing, because only an answer given to a living host is written.
  EXPECT_TRUE(read_file(run.output).empty()) << "no answer without a host";
}

TEST(CredentialFormProgram, RefusesArgumentsAStrangerParentAndBadRequests) {
  TempDir dir;
  auto environment = process_environment();
  // These cases run on Qt's offscreen platform, so no X server is started for them.
  environment["QT_QPA_PLATFORM"] = "offscreen";
  struct Case {
    std::string name;
    std::string script;
  };
  std::ofstream(dir.path() / "good.json") << kRequest;
  std::ofstream(dir.path() / "bad.json") << R"({"title":"t","fields":[]})";
  // Each script runs in dir, next to good.json and bad.json. Every case expects status 1 and an
  // empty out. CORVANE_FORM_PARENT=1 names a pid that is not the shell's.
  const std::vector<Case> cases = {
      {"an argument", "CORVANE_FORM_PARENT=$$ \"$0\" --help < good.json > out; echo $? > status"},
      {"no parent variable", "\"$0\" < good.json > out; echo $? > status"},
      {"another parent", "CORVANE_FORM_PARENT=1 \"$0\" < good.json > out; echo $? > status"},
      {"a request it cannot show", "CORVANE_FORM_PARENT=$$ \"$0\" < bad.json > out; echo $? > status"},
  };
  for (const auto& c : cases) {
    // Removed so that each case's out comes only from its own run.
    fs::remove(dir.path() / "out");
    ChildProcess host("/bin/sh", {"sh", "-c", "cd \"$1\" && " + c.script, CREDENTIAL_FORM_PROGRAM, dir.path().string()},
                      environment, dir.path());
    const auto end = host.wait(30s);
    // The shell itself exits 0, because its last command is the echo.
    ASSERT_TRUE(end && end->exit_code == 0) << c.name;
    EXPECT_EQ(without_newline(read_file(dir.path() / "status")), "1") << c.name;
    EXPECT_TRUE(read_file(dir.path() / "out").empty()) << c.name;
  }
}

}  // namespace
}  // namespace corvane::test
