// The real program under an Xvfb of the test's own, driven over the DevTools
// protocol. Launches are few; each one checks many things.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "shell/devtools.hpp"
#include "shell/shell_launch.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/virtual_display.hpp"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Environment = std::map<std::string, std::string>;

// A place for one child's captured output.
fs::path capture(const TempDir& logs, const std::string& name) {
  const auto dir = logs.path() / name;
  fs::create_directories(dir);
  return dir;
}

// What a launched program printed, for failure messages.
std::string output_of(const ChildProcess& child) { return child.stdout_text() + child.stderr_text(); }

std::optional<int> exit_code(ChildProcess& child, std::chrono::seconds limit) {
  auto ended = child.wait(limit);
  if (!ended) return std::nullopt;
  return ended->exit_code ? *ended->exit_code : -ended->signal.value_or(0);
}

// A loopback listener that counts connections; nothing from a page may reach it.
class CountingListener {
 public:
  CountingListener() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] {
      while (!stop_) {
        boost::asio::ip::tcp::socket socket(io_);
        boost::system::error_code error;
        acceptor_.accept(socket, error);
        if (!error && !stop_) ++hits_;
      }
    });
  }
  ~CountingListener() {
    stop_ = true;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket poke(io);
    boost::system::error_code ignored;
    poke.connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
  }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }
  int hits() const { return hits_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> hits_{0};
};

// A user's world in a temporary directory: home, XDG directories and runtime dir.
struct UserWorld {
  TempDir root;
  fs::path home = root.path() / "home";
  fs::path runtime = root.path() / "run";

  UserWorld() {
    fs::create_directories(home);
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
  }
  Environment env(const VirtualDisplay& display, Environment extra = {}) const {
    Environment changes = {{"HOME", home.string()},
                           {"XDG_RUNTIME_DIR", runtime.string()},
                           {"XDG_CONFIG_HOME", (home / ".config").string()},
                           {"XDG_CACHE_HOME", (home / ".cache").string()},
                           {"XDG_DATA_HOME", (home / ".local/share").string()},
                           {"DISPLAY", display.name()},
                           {"WAYLAND_DISPLAY", ""},
                           {"QT_QPA_PLATFORM", "xcb"},
                           {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"},
                           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
                           {"CORVANE_TEST_CONTROL", ""},
                           {"CORVANE_TEST_STOP_CORE_FAILURE", ""},
                           {"CORVANE_ACCEPTANCE", ""}};
    for (auto& [name, value] : extra) changes[name] = value;
    auto env = process_environment();
    for (auto& [name, value] : changes) {
      if (value.empty()) env.erase(name);
      else env[name] = value;
    }
    return env;
  }
};

fs::path program(const char* name) { return bin_dir() / name; }



std::vector<fs::path> files_under(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    files.push_back(it->path());
  }
  return files;
}

std::optional<fs::path> find_app_log(const fs::path& home) {
  for (const auto& file : files_under(home)) {
    if (file.filename() == "app.log") return file;
  }
  return std::nullopt;
}

int count_lines_with(const std::string& text, const std::string& needle) {
  int count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) count += line.find(needle) != std::string::npos;
  return count;
}

// 48 kHz stereo 16-bit: half a second of silence, 1.5 s of a 440 Hz tone at 0.3,
// then three seconds of silence; what a short spoken question looks like to the meter.
void write_tone_utterance(const fs::path& path) {
  constexpr int rate = 48000;
  std::vector<std::int16_t> samples;
  const auto silence = [&](double seconds) { samples.insert(samples.end(), static_cast<std::size_t>(seconds * rate) * 2, 0); };
  silence(0.5);
  for (int i = 0; i < rate * 3 / 2; ++i) {
    const auto value = static_cast<std::int16_t>(0.3 * 32767 * std::sin(2 * M_PI * 440.0 * i / rate));
    samples.push_back(value);
    samples.push_back(value);
  }
  silence(3.0);
  const auto put32 = [](std::ofstream& out, std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto put16 = [](std::ofstream& out, std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  put32(out, 36 + bytes);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);
  put16(out, 2);
  put32(out, rate);
  put32(out, rate * 4);
  put16(out, 4);
  put16(out, 16);
  out.write("data", 4);
  put32(out, bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

TEST(RealShell, ServesThePageBridgeGuardAndSingleInstanceThenQuits) {
  TempDir logs;
  VirtualDisplay display(capture(logs, "xvfb"));
  UserWorld world;
  const auto control = world.root.path() / "control.fifo";
  ASSERT_EQ(::mkfifo(control.c_str(), 0600), 0);
  LaunchedShell shell(program("corvane-test"), {}, world.env(display, {{"CORVANE_TEST_CONTROL", control.string()}}),
                      capture(logs, "first"));
  std::ofstream control_pipe(control);  // opens once the program reads it
  auto page = shell.open_page();
  ASSERT_TRUE(page);
  SCOPED_TRACE(shell.output());

  // The embedded page renders, with its policies and the one global the shell adds.
  EXPECT_EQ(wait_in_page(*page, "document.getElementById('root') && document.getElementById('root').childElementCount > 0 && document.title.endsWith('Corvane')"), true);
  // The screen may name itself first ("Sign in to Corvane").
  EXPECT_EQ(page->evaluate("document.title.endsWith('Corvane')"), true);
  EXPECT_EQ(page->evaluate("typeof window.__corvaneHost.invoke"), "function");
  EXPECT_EQ(wait_in_page(*page, "(window.__logo || (window.__logo = Object.assign(new Image(), {src: '/logo.png'})))"
                                ".naturalWidth > 0"),
            true);
  EXPECT_EQ(page->evaluate("[...document.querySelectorAll('meta[http-equiv=\"Content-Security-Policy\"]')].length"), 2);
  EXPECT_EQ(page->evaluate("window.innerWidth + 'x' + window.innerHeight"), "1320x840");

  // Commands: grants, argument errors and the built bodies.
  struct Call {
    std::string command, args;
    bool ok;
    std::string value;
  };
  for (const auto& c : std::vector<Call>{
           {"diagnostics_event", R"({"event":"Nav.chat"})", false, R"("That app event is not allowed.")"},
           {"show_main", "{}", false, R"("Command show_main not allowed by ACL")"},
           {"quit_app", "{}", false, R"("Command quit_app not allowed by ACL")"},
           {"menu_state_set", "{}", false, R"("Command menu_state_set not allowed by ACL")"},
           {"plugin:event|emit", R"({"event":"x"})", false, R"("Command plugin:event|emit not allowed by ACL")"},
           {"plugin:event|emit_to", R"({"event":"x"})", false, R"("Command plugin:event|emit_to not allowed by ACL")"},
           {"core_Status", "{}", false, R"("Command core_Status not allowed by ACL")"},
           {"plugin:window|close", "{}", false, R"("Command plugin:window|close not allowed by ACL")"},
           {"secret_set", R"({"name":"n"})", false, R"("command secret_set missing required key scope")"},
           {"kite_exchange", R"({"expectedUserId":"AB1234"})", false, R"("command kite_exchange missing required key requestId")"},
       }) {
    const auto answer = invoke(*page, c.command, c.args);
    EXPECT_EQ(answer.value("ok", true), c.ok) << c.command;
    EXPECT_EQ(answer.value("value", ""), c.value) << c.command;
  }
  const auto invalid = invoke(*page, "speech_stop", R"({"requestId":"7"})");
  EXPECT_TRUE(invalid.value("value", "").starts_with(R"("invalid args `requestId` for command `speech_stop`: )"));

  // Events reach each live listener of the windows they target, and nothing else.
  page->evaluate("window.__events = []; window.__corvaneHost.setEventSink((e, id, p) => window.__events.push([e, id, p])); true");
  const auto listener = invoke(*page, "plugin:event|listen", R"({"event":"test://payload"})");
  ASSERT_TRUE(listener.value("ok", false));
  const auto menu_listener = invoke(*page, "plugin:event|listen", R"({"event":"menu://action"})");
  ASSERT_TRUE(menu_listener.value("ok", false));
  const std::string payload = "{\"text\":\"quote\\\" </script> \xE2\x80\xA8 end\"}";
  control_pipe << "emit test://payload tray {\"to\":\"tray\"}\n"
               << "emit other://event * {}\n"
               << "emit test://payload * " << payload << "\n"
               << "menu nav.news\n"
               << std::flush;
  const auto events = wait_in_page(*page, "window.__events.length >= 2 && window.__events");
  ASSERT_TRUE(events.is_array()) << events;
  ASSERT_EQ(events.size(), 2u) << events;
  EXPECT_EQ(events[0][0], "test://payload");
  EXPECT_EQ(events[0][1].dump(), listener["value"].get<std::string>());
  EXPECT_EQ(nlohmann::json::parse(events[0][2].get<std::string>()).at("text"), "quote\" </script> \u2028 end");
  EXPECT_EQ(events[1][0], "menu://action");
  EXPECT_EQ(events[1][2], "\"nav.news\"");

  // Only the application's origin loads; nothing reaches a local listener.
  CountingListener listener_server;
  const auto local = "http://127.0.0.1:" + std::to_string(listener_server.port()) + "/";
  EXPECT_EQ(page->evaluate("fetch('" + local + "').then(() => 'loaded', () => 'failed')"), "failed");
  EXPECT_EQ(page->evaluate("window.open('" + kMainPage + "') === null"), true);
  page->evaluate("const f = document.createElement('iframe'); f.src = '" + local + "'; document.body.append(f); true");
  page->evaluate("location.href = '" + local + "'; true");
  page->evaluate("location.href = 'file:///etc/passwd'; true");
  EXPECT_EQ(wait_in_page(*page, "document.readyState === 'complete' && location.href"), kMainPage);
  EXPECT_EQ(listener_server.hits(), 0);

  // An inserted style element has no effect; a style attribute applies.
  page->evaluate("const p = document.createElement('div'); p.id = 'probe'; document.body.append(p); true");
  EXPECT_EQ(page->evaluate("const s = document.createElement('style'); s.textContent = '#probe { outline: 7px solid red; }';"
                           "document.head.append(s); getComputedStyle(document.getElementById('probe')).outlineWidth"),
            "0px");
  EXPECT_EQ(page->evaluate("const h = document.getElementById('probe'); h.setAttribute('style', 'outline: 3px solid blue');"
                           "getComputedStyle(h).outlineWidth"),
            "3px");

  // The web view's own zoom gesture is swallowed.
  const auto before = page->evaluate("[devicePixelRatio, innerWidth]");
  page->evaluate("window.__clicked = false; addEventListener('mousedown', () => { window.__clicked = true; }); true");
  const auto window = display.find_window("Corvane");
  ASSERT_TRUE(window.has_value());
  ChildProcess xdotool("/usr/bin/xdotool",
                       {"xdotool", "mousemove", "--window", std::to_string(*window), "300", "300", "keydown", "ctrl",
                        "click", "4", "click", "4", "click", "4", "keyup", "ctrl", "click", "1"},
                       world.env(display), capture(logs, "xdotool"));
  ASSERT_EQ(exit_code(xdotool, 120s), 0);
  EXPECT_EQ(wait_in_page(*page, "window.__clicked"), true);
  EXPECT_EQ(page->evaluate("[devicePixelRatio, innerWidth]"), before);

  // A second launch hands over, exits 0 and brings main forward (there is no
  // window manager, so forward means raised above a window of our own).
  page->evaluate("localStorage.setItem('corvane.test', 'kept'); true");
  display.focus_window_of_our_own();
  EXPECT_FALSE(display.is_topmost(*window));
  ChildProcess second(program("corvane-test"),
                      {program("corvane-test").string(), "corvane://oauth/callback?state=s&id_token=t"},
                      world.env(display), capture(logs, "second"));
  EXPECT_EQ(exit_code(second, 120s), 0) << output_of(second);
  EXPECT_TRUE(eventually([&] { return display.is_topmost(*window); }, 60s)) << "main was never raised";

  // A termination signal runs the quit sequence and exits 0.
  control_pipe.close();
  shell.process().send_signal(SIGTERM);
  EXPECT_EQ(exit_code(shell.process(), 120s), 0);

  // Relaunch: local storage survived; closing main quits with 0 and, when the
  // core stop fails, logs one warning.
  LaunchedShell relaunch(program("corvane-test"), {},
                         world.env(display, {{"CORVANE_TEST_STOP_CORE_FAILURE", "core still running"}}),
                         capture(logs, "relaunch"));
  auto page2 = relaunch.open_page();
  ASSERT_TRUE(page2);
  ASSERT_EQ(wait_in_page(*page2, "document.getElementById('root') && document.getElementById('root').childElementCount > 0 && location.href"), kMainPage);
  EXPECT_EQ(page2->evaluate("localStorage.getItem('corvane.test')"), "kept");
  // Once the loaded page has settled, what start-up freed goes back to the system.
  EXPECT_TRUE(eventually([&] {
    const auto log = find_app_log(world.home);
    return log && read_file(*log).find("page settled: returned freed heap memory to the system") != std::string::npos;
  })) << "no heap release was logged";
  const auto window2 = display.find_window("Corvane");
  ASSERT_TRUE(window2.has_value());
  display.request_close(*window2);
  EXPECT_EQ(exit_code(relaunch.process(), 120s), 0) << relaunch.output();
  const auto app_log = find_app_log(world.home);
  ASSERT_TRUE(app_log.has_value());
  EXPECT_EQ(count_lines_with(read_file(*app_log),
                             "WARN [corvane] quitting with the core not proved stopped: core still running"),
            1)
      << read_file(*app_log);
}

// As a user saves a diagnostic report: the preview and the export called from the
// page, the name typed into the program's own save dialog, the file byte for byte
// the reviewed text.
TEST(RealShell, SavesTheReviewedDiagnosticReportThroughTheSaveDialog) {
  TempDir logs;
  VirtualDisplay display(capture(logs, "xvfb"));
  UserWorld world;
  LaunchedShell shell(program("corvane-test"), {}, world.env(display), capture(logs, "diagnostics"));
  auto page = shell.open_page();
  ASSERT_TRUE(page);
  SCOPED_TRACE(shell.output());

  const auto built = invoke(*page, "diagnostics_preview", "{}");
  ASSERT_TRUE(built.value("ok", false)) << built.dump();
  const auto preview = nlohmann::json::parse(built["value"].get<std::string>());
  const std::string text = preview["text"];
  ASSERT_TRUE(text.starts_with("=== CORVANE DIAGNOSTIC REPORT ===\n"));

  page->evaluate("window.__saved = null; window.__corvaneHost.invoke('diagnostics_export', " +
                 nlohmann::json(nlohmann::json{{"reportId", preview["id"]}}.dump()).dump() +
                 ").then((v) => { window.__saved = {ok: true, v}; }, (e) => { window.__saved = {ok: false, v: e}; }); true");
  std::optional<Window> dialog;
  ASSERT_TRUE(eventually([&] { return (dialog = display.find_window("Save As")).has_value(); }, 90s))
      << "no save dialog within 90 s";
  const auto folder = world.root.path() / "reports";
  fs::create_directories(folder);
  const auto target = folder / "support-report";  // no extension: ".txt" is added
  // "type" takes every word after it, so Return is a second command.
  ChildProcess typing("/usr/bin/xdotool",
                      {"xdotool", "windowfocus", "--sync", std::to_string(*dialog), "key", "ctrl+a", "type", "--delay",
                       "15", target.string()},
                      world.env(display), capture(logs, "xdotool-type"));
  ASSERT_EQ(exit_code(typing, 120s), 0);
  ChildProcess enter("/usr/bin/xdotool", {"xdotool", "key", "Return"}, world.env(display), capture(logs, "xdotool-enter"));
  ASSERT_EQ(exit_code(enter, 120s), 0);
  const auto saved = wait_in_page(*page, "window.__saved");
  ASSERT_TRUE(saved.is_object()) << saved.dump();
  EXPECT_EQ(saved.value("ok", false), true) << saved.dump();
  const auto saved_path = folder / "support-report.txt";
  EXPECT_EQ(saved.value("v", ""), nlohmann::json(saved_path.string()).dump());
  EXPECT_EQ(read_file(saved_path), text);

  shell.process().send_signal(SIGTERM);
  EXPECT_EQ(exit_code(shell.process(), 120s), 0);
}

// The clipboard is the X server's: what the program copies another program pastes,
// and what another program copies the program reads; an image alone reads as "".
TEST(RealShell, ClipboardCrossesToOtherProgramsAndBack) {
  TempDir logs;
  VirtualDisplay display(capture(logs, "xvfb"));
  UserWorld world;
  LaunchedShell shell(program("corvane-test"), {}, world.env(display), capture(logs, "shell"));
  auto page = shell.open_page();
  ASSERT_TRUE(page);
  SCOPED_TRACE(shell.output());
  int run = 0;
  const auto sh = [&](const std::string& script) {
    ChildProcess child("/bin/sh", {"sh", "-c", script}, world.env(display), capture(logs, "sh" + std::to_string(run++)));
    EXPECT_EQ(exit_code(child, 120s), 0) << script << child.stderr_text();
    return child.stdout_text();
  };
  const auto read_until = [&](const std::string& expected) {
    std::string value;
    // The value read last is the check: the caller compares it.
    static_cast<void>(eventually([&] {
      const auto answer = invoke(*page, "clipboard_read", "{}");
      value = nlohmann::json::parse(answer.value("value", "null")).get<std::string>();
      return value == expected;
    }, 60s));
    return value;
  };

  const auto written = invoke(*page, "clipboard_write", R"({"text":"copied € line"})");
  EXPECT_EQ(written.value("value", ""), "null") << written;
  EXPECT_EQ(sh("xclip -o -selection clipboard"), "copied \xE2\x82\xAC line");

  sh("printf 'pasted from xclip' | xclip -i -selection clipboard");
  EXPECT_EQ(read_until("pasted from xclip"), "pasted from xclip");

  sh("printf '\\211PNG\\r\\n' | xclip -i -selection clipboard -t image/png");
  EXPECT_EQ(read_until(""), "");

  shell.process().send_signal(SIGTERM);
  EXPECT_EQ(exit_code(shell.process(), 120s), 0);
}

TEST(RealShell, AcceptanceModeKeepsEveryWindowInItsDirectory) {
  TempDir logs;
  VirtualDisplay display(capture(logs, "xvfb"));
  UserWorld world;
  const std::string ns = "0123456789abcdef0123456789abcdef";
  const auto data = world.root.path() / ("corvane-acceptance-" + ns);
  fs::create_directories(data);
  {
    std::ofstream marker(data / ".acceptance-namespace");
    marker << ns;
  }
  ::chmod((data / ".acceptance-namespace").c_str(), 0600);
  const auto home_before = files_under(world.home);
  LaunchedShell shell(program("corvane-test"), {"--acceptance=signed-out"},
                      world.env(display, {{"CORVANE_ACCEPTANCE", "1"},
                                          // The phase runs its checks, holds, then quits by itself: ten
                                          // seconds by default, less than a loaded machine needs for
                                          // this test's own steps, so it holds until the test's SIGTERM.
                                          {"CORVANE_ACCEPTANCE_HOLD_SECS", "600"},
                                          {"CORVANE_ACCEPTANCE_NAMESPACE", ns},
                                          {"CORVANE_DATA_DIR", data.string()}}),
                      capture(logs, "acceptance"));
  auto page = shell.open_page();
  ASSERT_TRUE(page);
  SCOPED_TRACE(shell.output());
  EXPECT_EQ(wait_in_page(*page, "document.getElementById('root') && document.getElementById('root').childElementCount > 0 && document.title.endsWith('Corvane')"), true);
  page->evaluate("localStorage.setItem('k', 'v'); true");
  EXPECT_TRUE(fs::is_directory(data / "webview" / "main"));
  EXPECT_FALSE(fs::exists(world.runtime / "corvane")) << "no single-instance handling in acceptance mode";
  shell.process().send_signal(SIGTERM);
  EXPECT_EQ(exit_code(shell.process(), 120s), 0);
  EXPECT_EQ(files_under(world.home), home_before) << "nothing is written under HOME or the XDG directories";
}

TEST(RealShell, ShippedProgramOpensNoDebuggingPort) {
  TempDir logs;
  VirtualDisplay display(capture(logs, "xvfb"));
  UserWorld world;
  const auto flag_port = free_port();
  // Neither the debugging variable (LaunchedShell sets it), nor the engine's flag in the
  // environment or on the command line (whose arguments the web engine never sees) opens a port.
  LaunchedShell shell(program("corvane"), {"--remote-debugging-port=" + std::to_string(flag_port)},
                      world.env(display, {{"QTWEBENGINE_CHROMIUM_FLAGS",
                                           "--disable-gpu --remote-debugging-port=" + std::to_string(flag_port)}}),
                      capture(logs, "corvane"));
  // The page has loaded once app.log exists and the window is up.
  std::optional<Window> window;
  ASSERT_TRUE(eventually([&] { return (window = display.find_window("Corvane")) && display.is_viewable(*window); }, 180s))
      << "no viewable Corvane window within 180 s: " << shell.output();
  std::this_thread::sleep_for(2s);  // WebEngine would have opened its port by now
  EXPECT_FALSE(port_open(shell.port()));
  EXPECT_FALSE(port_open(flag_port));
  EXPECT_EQ(shell.output().find("DevTools listening"), std::string::npos);
  shell.process().send_signal(SIGTERM);
  EXPECT_EQ(exit_code(shell.process(), 120s), 0) << shell.output();
}

// Voice mode's path through the real web engine: the main window's page gets the
// microphone without a prompt (the fake media UI switch is stripped, so this is
// the program's own decision), the capture worklet loads under the page policy
// and hears the tone; the camera is refused.
TEST(RealShell, MainWindowHearsTheMicrophoneAndIsRefusedTheCamera) {
  TempDir logs;
  VirtualDisplay display(capture(logs, "xvfb"));
  UserWorld world;
  const auto wav = world.root.path() / "tone-utterance.wav";
  write_tone_utterance(wav);
  LaunchedShell shell(program("corvane-test"), {},
                      world.env(display, {{"QTWEBENGINE_CHROMIUM_FLAGS",
                                           "--disable-gpu --use-fake-device-for-media-stream "
                                           "--use-file-for-fake-audio-capture=" + wav.string() +
                                               "%noloop --use-fake-ui-for-media-stream"}}),
                      capture(logs, "shell"));
  auto page = shell.open_page();
  ASSERT_TRUE(page);
  SCOPED_TRACE(shell.output());
  ASSERT_EQ(wait_in_page(*page, "document.readyState === 'complete' && typeof window.__corvaneHost === 'object'"), true);

  EXPECT_EQ(page->evaluate("navigator.mediaDevices.getUserMedia({video: true}).then(s => { s.getTracks().forEach(t => t.stop()); return 'granted'; }, e => e.name)"),
            "NotAllowedError");
  // Opening voice mode is a key press, so the capture runs with a user gesture.
  const auto heard = page->call(
      "Runtime.evaluate",
      {{"awaitPromise", true},
       {"returnByValue", true},
       {"userGesture", true},
       {"expression", R"((async () => {
          const stream = await navigator.mediaDevices.getUserMedia({audio: true});
          const ctx = new AudioContext();
          await ctx.resume();
          await ctx.audioWorklet.addModule('/pcm-worklet.js');
          const node = new AudioWorkletNode(ctx, 'pcm-mono');
          const mute = ctx.createGain();
          mute.gain.value = 0;
          ctx.createMediaStreamSource(stream).connect(node);
          node.connect(mute).connect(ctx.destination);
          let loud = 0, total = 0, size = 0;
          node.port.onmessage = (event) => {
            const block = event.data;
            let sum = 0;
            for (const v of block) sum += v * v;
            size = block.length;
            total += block.length;
            if (Math.sqrt(sum / block.length) > 0.05) loud += block.length;
          };
          await new Promise((resolve) => setTimeout(resolve, 5500));
          stream.getTracks().forEach((track) => track.stop());
          const rate = ctx.sampleRate;
          await ctx.close();
          return {tracks: stream.getAudioTracks().length, block: size, loud: loud / rate, total: total / rate};
        })())"}});
  ASSERT_FALSE(heard.contains("exceptionDetails")) << heard.dump();
  const auto value = heard["result"]["value"];
  EXPECT_EQ(value.value("tracks", 0), 1) << value.dump();
  EXPECT_EQ(value.value("block", 0), 2048) << value.dump();
  // About 1.5 s of the tone is loud; a loaded machine drops some of the fake
  // device's frames, so only the tone's presence and an upper bound are firm.
  EXPECT_GT(value.value("loud", 0.0), 0.5) << value.dump();
  EXPECT_LT(value.value("loud", 0.0), 1.9) << value.dump();
  EXPECT_GT(value.value("total", 0.0), 3.0) << value.dump();

  shell.process().send_signal(SIGTERM);
  EXPECT_EQ(exit_code(shell.process(), 120s), 0);
}

TEST(RealShell, BuildFailuresEndWithExitCode101) {
  TempDir logs;
  UserWorld world;
  VirtualDisplay display(capture(logs, "xvfb"));
  ChildProcess context(program("corvane-test"), {program("corvane-test").string()},
                       world.env(display, {{"CORVANE_TEST_CONTEXT_FAILURE", "1"}}), capture(logs, "context"));
  EXPECT_EQ(exit_code(context, 120s), 101);
  EXPECT_NE(context.stderr_text().find(
                "error: the built-in application context failed during creation: injected context failure"),
            std::string::npos)
      << output_of(context);

  ChildProcess no_display(program("corvane-test"), {program("corvane-test").string()},
                          world.env(display, {{"DISPLAY", ":9999"}}), capture(logs, "no-display"));
  EXPECT_EQ(exit_code(no_display, 120s), 101);
  EXPECT_TRUE(no_display.stderr_text().starts_with("error while building Corvane: ")) << output_of(no_display);
}

}  // namespace
}  // namespace corvane::test
