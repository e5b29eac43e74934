// The real program, as shipped to users in Qt WebEngine, walked screen by
// screen: signed in against the account stub, the core a stand-in. Every screen
// is checked for what the browser tests cannot see in this engine (console
// errors, content-policy violations, uncaught exceptions) and with axe-core.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "corvane/google_client.hpp"
#include "scripted_account_stub.hpp"
#include "shell/devtools.hpp"
#include "shell/shell_launch.hpp"
#include "shell/walk/screens.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/virtual_display.hpp"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using Environment = std::map<std::string, std::string>;

fs::path capture(const TempDir& logs, const std::string& name) {
  const auto dir = logs.path() / name;
  fs::create_directories(dir);
  return dir;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// Helpers put into each page once: a field by its label, a button by its
// text, the outline of the screen, and a record of what went wrong in it.
const char* kPageHelpers = R"JS(
(() => {
  if (window.__walk) return true;
  const problems = [];
  addEventListener('error', (e) => problems.push('uncaught: ' + e.message));
  addEventListener('unhandledrejection', (e) => problems.push('unhandled rejection: ' + String(e.reason)));
  document.addEventListener('securitypolicyviolation', (e) => problems.push('policy: ' + e.violatedDirective + ' ' + e.blockedURI));
  const shown = (el) => !el.closest('[hidden], [aria-hidden="true"], [inert]') && el.getClientRects().length > 0;
  const text = (el) => el.textContent.trim().replace(/\s+/g, ' ');
  window.__walk = {
    problems,
    field: (name) => [...document.querySelectorAll('input, textarea, select')].filter(shown).find((el) =>
      (el.getAttribute('aria-label') || '').trim() === name ||
      [...(el.labels || [])].some((l) => text(l.querySelector('.field-label') || l) === name)),
    button: (name) => [...document.querySelectorAll('button')].filter(shown).find((b) => text(b) === name || b.getAttribute('aria-label') === name),
    heading: (name) => [...document.querySelectorAll('h1, h2')].filter(shown).some((h) => text(h) === name),
    // Shown elements the selector matches, or the one of them named so (by its
    // labelling elements, its aria-label or, for a button, its text).
    shown: (selector) => [...document.querySelectorAll(selector)].filter(shown),
    named: (selector, name) => [...document.querySelectorAll(selector)].filter(shown).find((el) => {
      const by = el.getAttribute('aria-labelledby');
      const label = by ? by.split(/\s+/).map((id) => document.getElementById(id)).filter(Boolean).map(text).join(' ')
        : (el.getAttribute('aria-label') || (el.tagName === 'BUTTON' ? text(el) : ''));
      return label === name;
    }),
    // A button focused and clicked, as a pointer does; it is where the focus returns.
    open: (selector, name) => {
      const b = __walk.named(selector, name);
      if (!b || b.disabled) return false;
      b.focus();
      __walk.before = b;
      b.click();
      return true;
    },
    // The page's microphone streams from here on: live while it listens, ended once it stops.
    recordCaptures: () => {
      if (__walk.captures) return true;
      __walk.captures = [];
      const media = navigator.mediaDevices;
      const ask = media.getUserMedia.bind(media);
      media.getUserMedia = (constraints) => ask(constraints).then((stream) => {
        __walk.captures.push(stream);
        return stream;
      });
      return true;
    },
    capturing: () => __walk.captures.some((s) => s.getAudioTracks().some((t) => t.readyState === 'live')),
    // A list row by the subject or offering it names.
    openRow: (name) => {
      const subject = [...document.querySelectorAll('aside[aria-label="Research list"] .dossier-row .dossier-row-subject')]
        .filter(shown).find((el) => text(el) === name);
      if (!subject) return false;
      const row = subject.closest('button');
      row.focus();
      __walk.before = row;
      row.click();
      return true;
    },
    outline: () => ({
      mains: [...document.querySelectorAll('main, [role="main"]')].filter((el) => !el.closest('[hidden], [aria-hidden="true"], [inert]')).length,
      h1: [...document.querySelectorAll('h1, [role="heading"][aria-level="1"]')].filter((el) => !el.closest('[hidden], [aria-hidden="true"], [inert]')).map(text),
    }),
    // Controls no rule of the program styles keep the engine's own look (its 13.33 px control font).
    unstyled: () => [...document.querySelectorAll('button, select, input:not([type="checkbox"]):not([type="radio"]):not([type="range"]), textarea')]
      .filter(shown).filter((el) => el.tagName !== 'BUTTON' || text(el) !== '')
      .filter((el) => getComputedStyle(el).fontSize === '13.3333px')
      .map((el) => el.tagName.toLowerCase() + '.' + [...el.classList].join('.') + ' "' + text(el).slice(0, 40) + '"'),
    svgCalc: () => [...document.querySelectorAll('svg, svg *')].flatMap((el) => [...el.attributes]
      .filter((a) => a.name !== 'style' && /calc\(|var\(/.test(a.value)).map((a) => '<' + el.tagName + ' ' + a.name + '="' + a.value + '">')),
    settle: () => Promise.all(document.getAnimations()
      .filter((a) => a.effect && a.effect.getTiming().iterations !== Infinity)
      .map((a) => a.finished.catch(() => undefined))).then(() => true),
    // Serious and critical findings, and a skipped heading level; a contrast
    // finding names its colours and ratio. Colours are judged at rest: a finite
    // animation or transition that ran over a contrast finding's element while
    // axe went (the status chip's headline fading in as a price poll answers,
    // say) may have lent it half-way colours, and the run says it was moving.
    audit: async () => {
      await __walk.settle();
      const finite = (a) => a.effect && a.effect.getTiming().iterations !== Infinity;
      const moved = new Set(document.getAnimations().filter(finite).map((a) => a.effect.target));
      const note = (e) => {
        const endless = e.type === 'animationstart' && e.target.getAnimations()
          .some((a) => a.animationName === e.animationName && !finite(a));
        if (!endless) moved.add(e.target);
      };
      const kinds = ['animationstart', 'transitionrun'];
      kinds.forEach((kind) => document.addEventListener(kind, note, true));
      let result;
      try {
        result = await axe.run(document, { resultTypes: ['violations'], elementRef: true });
        // Events of animations that began during the run arrive with the next frame.
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
      } finally {
        kinds.forEach((kind) => document.removeEventListener(kind, note, true));
      }
      document.getAnimations().filter(finite).forEach((a) => moved.add(a.effect.target));
      const over = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      const movedOver = (el) => [...moved].some((m) => m && (m.contains(el) ||
        [...el.getClientRects()].some((r) => [...m.getClientRects()].some((s) => over(r, s)))));
      let moving = false;
      const found = result.violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical' || v.id === 'heading-order')
        .flatMap((v) => v.nodes.map((n) => {
          if (v.id.startsWith('color-contrast') && n.element && movedOver(n.element)) moving = true;
          const data = (n.any || []).map((c) => c.data).find((d) => d && d.contrastRatio);
          const colours = data ? ' (' + data.fgColor + ' on ' + data.bgColor + ', ' + data.contrastRatio + ')' : '';
          return v.id + ': ' + n.target.join(' ') + colours;
        }));
      return { found, moving };
    },
  };
  return true;
})()
)JS";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One page of the program and the checks every screen of it passes.
class Walker {
 public:
  Walker(std::unique_ptr<DevToolsPage> page) : page_(std::move(page)) {
    EXPECT_EQ(wait_in_page(*page_, "document.readyState === 'complete' && typeof window.__corvaneHost === 'object'"),
              true);
    helpers();
  }
  DevToolsPage& page() { return *page_; }

  void helpers() { EXPECT_EQ(page_->evaluate(kPageHelpers), true); }

  // Waits (bounded: two minutes, the core starts on a shared machine) for a page
  // expression; fails the test with the screen named.
  void wait_for(const std::string& what, const std::string& expression) {
    const auto give_up = std::chrono::steady_clock::now() + 120s;
    bool reached = false;
    while (!reached && std::chrono::steady_clock::now() < give_up) {
      reached = wait_in_page(*page_, "!!(" + expression + ")") == true;
    }
    EXPECT_TRUE(reached) << "never reached: " << what;
  }

  void type(const std::string& field, const std::string& text) {
    ASSERT_EQ(page_->evaluate("(() => { const f = __walk.field(" + json(field).dump() +
                              "); if (!f) return false; f.focus(); return document.activeElement === f; })()"),
              true)
        << "no field " << field;
    page_->call("Input.insertText", {{"text", text}});
  }
  void click(const std::string& button) {
    ASSERT_EQ(page_->evaluate("(() => { const b = __walk.button(" + json(button).dump() +
                              "); if (!b || b.disabled) return false; b.click(); return true; })()"),
              true)
        << "no enabled button " << button;
  }
  // "Enter", "Escape", or a digit or letter with modifiers: "Control+1", "Control+Alt+I".
  void press(const std::string& keys) {
    int modifiers = 0;
    std::string key = keys;
    for (const auto& [name, bit] : {std::pair{"Alt+", 1}, {"Control+", 2}, {"Shift+", 8}}) {
      if (const auto at = key.find(name); at != std::string::npos) {
        modifiers |= bit;
        key.erase(at, std::string_view(name).size());
      }
    }
    json down = {{"type", "keyDown"}, {"modifiers", modifiers}, {"key", key}};
    if (key == "Enter") {
      down.update({{"code", "Enter"}, {"windowsVirtualKeyCode", 13}, {"text", "\r"}});
    } else if (key == "Escape") {
      down.update({{"code", "Escape"}, {"windowsVirtualKeyCode", 27}});
    } else {
      ASSERT_EQ(key.size(), 1u) << "unknown key in " << keys;
      const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
      const bool digit = std::isdigit(static_cast<unsigned char>(upper)) != 0;
      if (!digit) down["key"] = std::string(1, (modifiers & 8) ? upper : static_cast<char>(std::tolower(upper)));
      down.update({{"code", (digit ? "Digit" : "Key") + std::string(1, upper)}, {"windowsVirtualKeyCode", static_cast<int>(upper)}});
    }
    page_->call("Input.dispatchKeyEvent", down);
    json up = down;
    up["type"] = "keyUp";
    up.erase("text");
    page_->call("Input.dispatchKeyEvent", up);
  }

  // One main landmark, one level-one heading, no SVG attribute the engine
  // refuses, and no serious or critical axe finding in either colour scheme.
  void check_screen(const std::string& screen, bool modal = false) {
    SCOPED_TRACE(screen);
    if (!modal) {
      const auto outline = page_->evaluate("__walk.outline()");
      EXPECT_EQ(outline.value("mains", -1), 1) << screen << ": one main landmark";
      EXPECT_EQ(outline.value("h1", json::array()).size(), 1u) << screen << ": one level-one heading " << outline;
    }
    EXPECT_EQ(page_->evaluate("__walk.svgCalc()"), json::array()) << screen;
    EXPECT_EQ(page_->evaluate("__walk.unstyled()"), json::array()) << screen << ": controls in the engine's own look";
    if (page_->evaluate("typeof window.axe") != "object") {
      static const std::string axe = read_text(AXE_SOURCE_PATH);
      ASSERT_FALSE(axe.empty()) << "axe-core is missing: " << AXE_SOURCE_PATH;
      page_->evaluate(axe + "\n;true");
    }
    for (const char* scheme : {"dark", "light"}) {
      page_->call("Emulation.setEmulatedMedia", {{"features", json::array({{{"name", "prefers-color-scheme"}, {"value", scheme}}})}});
      // A run an animation may have coloured is made again once the page is at
      // rest (bounded: two minutes; a headline that changes with every price
      // poll rests between polls).
      const auto give_up = std::chrono::steady_clock::now() + 120s;
      json run;
      do {
        run = page_->evaluate("__walk.audit()");
      } while (run.is_object() && run.value("moving", false) && std::chrono::steady_clock::now() < give_up);
      ASSERT_TRUE(run.is_object() && run.contains("found") && run["found"].is_array())
          << screen << ": axe did not run: " << run;
      EXPECT_FALSE(run.value("moving", false)) << screen << " (" << scheme << "): never at rest for a contrast check";
      EXPECT_EQ(run["found"], json::array()) << screen << " (" << scheme << ")";
    }
    page_->call("Emulation.setEmulatedMedia", {{"features", json::array()}});
    EXPECT_EQ(page_->evaluate("__walk.problems"), json::array()) << screen;
  }

 private:
  std::unique_ptr<DevToolsPage> page_;
};

// A desktop's tray host on the test's session bus: the watcher stub items register with.
class TrayWatcher {
 public:
  explicit TrayWatcher(const TempDir& logs) : logs_(logs) {
    watcher_ = std::make_unique<ChildProcess>(SNI_WATCHER_STUB, std::vector<std::string>{"sni-watcher-stub"},
                                              process_environment(), capture(logs, "watcher"));
    EXPECT_TRUE(eventually([&] { return watcher_->stdout_text().find("ready") != std::string::npos; }, 30s));
  }
  // A left click on the first registered item, as an SNI host sends it.
  bool activate_item() {
    std::istringstream lines(watcher_->stdout_text());
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string kind, service, path;
      if (!(words >> kind >> service >> path) || kind != "item") continue;
      ChildProcess gdbus(GDBUS_PROGRAM,
                         {"gdbus", "call", "--session", "--dest", service, "--object-path", path, "--method",
                          "org.kde.StatusNotifierItem.Activate", "0", "0"},
                         process_environment(), capture(logs_, "activate"));
      const auto ended = gdbus.wait(30s);
      return ended && ended->exit_code == 0;
    }
    return false;
  }
  bool has_item() const { return watcher_->stdout_text().find("item ") != std::string::npos; }

 private:
  const TempDir& logs_;
  std::unique_ptr<ChildProcess> watcher_;
};

// A page console message at error level, as the test program echoes them.
std::vector<std::string> console_errors(const std::string& stderr_text) {
  std::vector<std::string> errors;
  std::istringstream lines(stderr_text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("console[2]")) errors.push_back(line);
  }
  return errors;
}

// A host answer as the page received it: the JSON text, read keeping its member order.
nlohmann::ordered_json page_answer(DevToolsPage& page, const std::string& command, const std::string& args = "{}") {
  const auto called = invoke(page, command, args);
  EXPECT_EQ(called.value("ok", false), true) << command << ": " << called;
  if (!called.contains("value") || !called["value"].is_string()) return nullptr;
  return nlohmann::ordered_json::parse(called["value"].get<std::string>());
}

std::vector<std::string> member_names(const nlohmann::ordered_json& value) {
  std::vector<std::string> names;
  if (value.is_object()) {
    for (const auto& [name, member] : value.items()) names.push_back(name);
  }
  return names;
}

using Names = std::vector<std::string>;

// Each answer's members, and those of the objects inside it, in the order the
// host wrote them (the order the interface's types and the design list them).
struct OrderRow {
  std::string command;
  std::string args;
  Names members;                                     // of the answer, or of each element of an array answer
  std::vector<std::pair<std::string, Names>> inner;  // a member's own members, or those of each of its elements
};

void expect_members_in_order(const nlohmann::ordered_json& answer, const OrderRow& row) {
  SCOPED_TRACE(row.command);
  const auto check = [&](const nlohmann::ordered_json& object) {
    EXPECT_EQ(member_names(object), row.members) << object.dump();
    for (const auto& [name, names] : row.inner) {
      if (!object.contains(name)) continue;
      const auto& inner = object[name];
      if (inner.is_array()) {
        for (const auto& element : inner) EXPECT_EQ(member_names(element), names) << name;
      } else if (inner.is_object()) {
        EXPECT_EQ(member_names(inner), names) << name;
      }
    }
  };
  if (answer.is_array()) {
    for (const auto& element : answer) check(element);
  } else {
    ASSERT_TRUE(answer.is_object()) << answer.dump();
    check(answer);
  }
}

void expect_written_order(DevToolsPage& page, const OrderRow& row) {
  expect_members_in_order(page_answer(page, row.command, row.args), row);
}

// The user at the credential window: each value typed into its own box, then Enter.
class CredentialWindow {
 public:
  CredentialWindow(VirtualDisplay& display, const TempDir& logs) : display_(display), logs_(logs) {}

  // Asks the host from the page, fills in the window the command opens, and
  // answers what the page received.
  nlohmann::ordered_json answer(DevToolsPage& page, const OrderRow& row, const std::string& title,
                                const std::vector<std::string>& typed) {
    SCOPED_TRACE(row.command);
    page.evaluate("window.__typed = null; window.__corvaneHost.invoke(" + json(row.command).dump() + ", " +
                  json(row.args).dump() +
                  ").then((v) => { window.__typed = {ok: true, value: v}; }, (e) => { window.__typed = {ok: false, "
                  "value: e}; }); true");
    std::optional<Window> window;
    EXPECT_TRUE(eventually([&] { return (window = display_.find_window(title)).has_value(); }, 90s))
        << "no window " << title;
    if (!window) return nullptr;
    EXPECT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(*window)}));
    for (std::size_t i = 0; i < typed.size(); ++i) {
      if (i > 0) EXPECT_TRUE(xdotool({"key", "Tab"}));
      EXPECT_TRUE(xdotool({"type", "--delay", "20", typed[i]}));
    }
    EXPECT_TRUE(xdotool({"key", "Return"}));
    const auto answered = wait_in_page(page, "window.__typed");
    EXPECT_EQ(answered.value("ok", false), true) << answered;
    if (!answered.contains("value") || !answered["value"].is_string()) return nullptr;
    return nlohmann::ordered_json::parse(answered["value"].get<std::string>());
  }

 private:
  bool xdotool(std::vector<std::string> arguments) {
    auto environment = process_environment();
    environment["DISPLAY"] = display_.name();
    arguments.insert(arguments.begin(), "xdotool");
    ChildProcess tool(XDOTOOL_PROGRAM, arguments, environment, capture(logs_, "xdotool"));
    const auto ended = tool.wait(60s);
    return ended && ended->exit_code == 0;
  }

  VirtualDisplay& display_;
  const TempDir& logs_;
};

const Names kSessionRecord = {"session", "signout_pending", "notice"};
const Names kImportReport = {"version", "ran", "state", "session", "updated_at", "imported", "already_present",
                             "skipped", "unreadable"};
const Names kMirror = {"conn", "signed_in", "loaded", "day_moves", "research", "markets"};
const Names kUpdateState = {"revision", "phase", "retiring", "userInitiated", "offerId", "version", "build",
                            "notes", "currentVersion", "currentBuild", "downloaded", "total", "detail"};
const Names kCoreStatus = {"state", "attempts", "launch_error", "stderr_tail"};
const Names kPreview = {"app_version", "app_build", "platform", "core", "vault_backend", "generated_at_utc", "note",
                        "id", "ref", "text", "app_events", "core_lines", "bytes"};
const std::vector<std::pair<std::string, Names>> kMirrorInner = {
    {"day_moves", {"currency", "pct", "valued"}},
    {"research", {"subject", "step"}},
    {"markets", {"label", "pct", "price", "prev_close", "sparkline"}}};

TEST(ShellWalk, EveryScreenSignedInHasNoConsoleErrorPolicyViolationOrSeriousAxeFinding) {
  TempDir logs;
  TempDir world;
  VirtualDisplay display(capture(logs, "xvfb"));
  TrayWatcher tray(logs);
  ScriptedAccountStub account;
  // First the answers the order checks at the sign-in screen ask for, then the walk's own sign-in.
  account.push("/v1/auth/device/start",
               StubReply::json(200, {{"device_code", "dev-1"}, {"user_code", "ABCD-EFGH"},
                                     {"verification_uri", "https://www.google.com/device"}, {"expires_in", 600},
                                     {"interval", 5}}));
  account.push("/v1/auth/password", StubReply::json(202, {{"message", "Check your email."}}));
  account.push("/v1/auth/password", StubReply::json(200, {{"token", "walk-token-1"}, {"email", "walker@example.test"}}));

  // Acceptance mode keeps everything the program writes in the walk's directory.
  const std::string ns = "0123456789abcdef0123456789abcdef";
  const auto data = world.path() / ("corvane-acceptance-" + ns);
  fs::create_directories(data / "standin");
  std::ofstream(data / ".acceptance-namespace") << ns;
  ::chmod((data / ".acceptance-namespace").c_str(), 0600);
  // A first run: the stand-in core has no research profile yet, so onboarding shows.
  // The ChatGPT approval reads as not signed in, so its answer has all its members.
  // INFY opens as its filed dossier, its levels read over 100 and 200 days.
  // The broker connections are idle ones a login can be begun for.
  std::ofstream(data / "standin" / "scenario.json")
      << R"({"default":{"answers":{"profile.get":"empty",)"
         R"("research.state":{"subject=INFY":"infy"},"market.levels":{"recent_days=200":"200-days"},)"
         R"("brokers.connections":"auth"},)"
         R"("answer_bodies":{"llm.codexStatus":{"ok":true,"status":"signed_out","expires_at":null}}}})";
  const auto home = world.path() / "home";
  const auto runtime = world.path() / "run";
  fs::create_directories(home);
  fs::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);

  auto env = process_environment();
  for (auto& [name, value] : Environment{{"HOME", home.string()},
                                         {"XDG_RUNTIME_DIR", runtime.string()},
                                         {"XDG_CONFIG_HOME", (home / ".config").string()},
                                         {"XDG_CACHE_HOME", (home / ".cache").string()},
                                         {"XDG_DATA_HOME", (home / ".local/share").string()},
                                         {"DISPLAY", display.name()},
                                         {"QT_QPA_PLATFORM", "xcb"},
                                         // A microphone for voice mode: the fake capture device (its beeps). The
                                         // program grants it to the main window itself.
                                         {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --use-fake-device-for-media-stream"},
                                         {"CORVANE_ACCEPTANCE", "1"},
                                         {"CORVANE_ACCEPTANCE_NAMESPACE", ns},
                                         {"CORVANE_ACCEPTANCE_ACCOUNT_API_BASE", account.base()},
                                         {"CORVANE_DATA_DIR", data.string()}}) {
    env[name] = value;
  }
  for (const char* unset : {"WAYLAND_DISPLAY", "CORVANE_TEST_CONTROL", "CORVANE_TEST_STOP_CORE_FAILURE"}) env.erase(unset);
  LaunchedShell shell(bin_dir() / "corvane-test", {"--acceptance=signed-out"}, env, capture(logs, "corvane"));
  SCOPED_TRACE(first_line(shell.process().stderr_text()));

  auto main_page = shell.open_page();
  ASSERT_TRUE(main_page);
  Walker app(std::move(main_page));

  // Sign-in, with the e-mail form.
  app.wait_for("sign-in", "__walk.heading('Sign in to continue')");
  app.check_screen("sign-in");

  // Answers reach the page with their members in the order the host wrote them.
  EXPECT_EQ(app.page().evaluate("(async () => Object.keys(JSON.parse(await window.__corvaneHost.invoke('auth_state', "
                                "'{}'))).join(','))()"),
            "session,signout_pending,notice");
  expect_written_order(app.page(), {"oauth_google_device_start", "{}", {"user_code", "verification_uri", "expires_in"}, {}});
  EXPECT_EQ(invoke(app.page(), "oauth_cancel", "{}").value("ok", false), true);
  expect_written_order(app.page(), {"account_password",
                                    R"({"intent":"reset","email":"walker@example.test","password":""})",
                                    {"status", "message"}, {}});
  app.type("Email", "walker@example.test");
  app.type("Password", "correct horse battery");
  app.press("Enter");

  // Model setup: a key, and Enter.
  app.wait_for("model setup", "__walk.heading('Connect a model') && __walk.field('API key')");
  app.check_screen("model setup");
  app.type("API key", "sk-walk-123");
  app.press("Enter");

  // Onboarding, skipped.
  app.wait_for("onboarding", "__walk.heading('Tailor your research') && __walk.button('Skip')");
  app.check_screen("onboarding");
  app.click("Skip");
  app.wait_for("workspace", "document.querySelector('[role=\"toolbar\"][aria-label=\"Workspace\"]')");
  app.check_screen("workspace");

  for (const auto& stop : workspace_stops()) {
    app.page().evaluate("__walk.before = document.activeElement; true");
    // An action finds what it clicks or returns false: it is retried until what it needs has loaded.
    if (!stop.action.empty()) app.wait_for(stop.name + ": " + stop.action, stop.action);
    if (!stop.keys.empty()) app.press(stop.keys);
    app.wait_for(stop.name, stop.ready);
    app.check_screen(stop.name, stop.modal);
    if (!stop.close.empty()) {
      app.press(stop.close);
      app.wait_for(stop.name + " closed by " + stop.close, stop.closed);
    }
  }
  // Settings is the last stop: each of its panes.
  const auto panes = app.page().evaluate("[...document.querySelectorAll('button.pane-row[data-pill-key]')].map((b) => b.dataset.pillKey)");
  ASSERT_TRUE(panes.is_array() && !panes.empty()) << panes;
  for (const auto& pane : panes) {
    const std::string key = pane.get<std::string>();
    const std::string row = "document.querySelector('button.pane-row[data-pill-key=\"" + key + "\"]')";
    app.page().evaluate(row + ".click(); true");
    app.wait_for("settings pane " + key, row + ".getAttribute('aria-current') === 'page' && !document.querySelector('.tab-loading')");
    app.check_screen("settings pane " + key);
  }

  // Signed in, the other answers of the order table.
  for (const auto& row : std::vector<OrderRow>{
           {"session_verify", "{}", kSessionRecord, {}},
           {"llm_provider_keys", "{}", {"provider", "stored", "active"}, {}},
           {"codex_auth_status", "{}", {"status", "detail", "expires_at"}, {}},
           {"swift_keychain_import", "{}", kImportReport, {}},
           {"update_status", "{}", kUpdateState, {}},
           {"update_check", R"({"userInitiated":true})", kUpdateState, {}},
           {"core_status", "{}", {"connected", "status"}, {{"status", kCoreStatus}}},
           {"diagnostics_preview", "{}", kPreview, {{"core", kCoreStatus}}},
       }) {
    expect_written_order(app.page(), row);
  }
  // The answers of what the user types into the credential window, a broker's
  // login and Kite's app keys, each read back as the page received it.
  CredentialWindow credentials(display, logs);
  const OrderRow broker_login = {"broker_auth_begin",
                                 R"({"connectionId":"0a1b2c3d4e5f60718293a4b5c6d7e8f9","useSaved":false,)"
                                 R"("confirmLegacy":false,"browser":false,"requestId":41001,"credentialFile":false})",
                                 {"ok", "connection_id", "connection"},
                                 {}};
  expect_members_in_order(credentials.answer(app.page(), broker_login, "Connect zerodha", {"walk-key", "walk-secret"}),
                          broker_login);
  const OrderRow kite_keys = {"kite_credentials_entry", R"({"requestId":41002})", {"ok", "verified", "sync"}, {}};
  expect_members_in_order(credentials.answer(app.page(), kite_keys, "Zerodha Kite credentials", {"walk-kite-key"}),
                          kite_keys);
  const auto import_status = page_answer(app.page(), "swift_import_status");
  if (!import_status.is_null()) EXPECT_EQ(member_names(import_status), kImportReport);
  EXPECT_TRUE(page_answer(app.page(), "swift_import").is_null());

  // What the start-up snapshot tells the page about this desktop and sign-in.
  const auto snapshot = invoke(app.page(), "bootstrap", "{}");
  ASSERT_EQ(snapshot.value("ok", false), true) << snapshot;
  const auto facts = json::parse(snapshot["value"].get<std::string>());
  EXPECT_EQ(facts["platform"]["tray_available"], true) << facts["platform"];
  EXPECT_EQ(facts["auth_config"]["google"], std::string(auth::kGoogleClientId));

  // The tray page, opened by a click on the icon.
  ASSERT_TRUE(eventually([&] { return tray.has_item(); }, 60s)) << "the tray icon never registered";
  ASSERT_TRUE(tray.activate_item());
  auto tray_page = shell.open_page(kMainPage + "#tray");
  ASSERT_TRUE(tray_page);
  Walker popover(std::move(tray_page));
  popover.wait_for("tray page", "document.querySelector('main') && !document.querySelector('.tab-loading')");
  popover.check_screen("tray page");

  // The mirror, asked for and sent as an event to the tray page. The tray page's
  // own listeners are done with: a recorder takes over its event sink.
  expect_written_order(popover.page(), {"tray_mirror_get", "{}", kMirror, kMirrorInner});
  ASSERT_EQ(popover.page().evaluate(
                "(async () => { window.__mirrors = []; window.__corvaneHost.setEventSink((name, id, payload) => { "
                "if (name === 'tray://mirror') window.__mirrors.push(payload); }); await window.__corvaneHost.invoke("
                "'plugin:event|listen', JSON.stringify({ event: 'tray://mirror' })); return true; })()"),
            true);
  const auto mirror = invoke(popover.page(), "tray_mirror_get", "{}");
  ASSERT_TRUE(mirror.value("ok", false)) << mirror;
  const auto set = invoke(app.page(), "tray_mirror_set", R"({"snapshot":)" + mirror["value"].get<std::string>() + "}");
  EXPECT_EQ(set.value("ok", false), true) << set;
  const auto event_text = wait_in_page(popover.page(), "window.__mirrors[0]");
  ASSERT_TRUE(event_text.is_string()) << event_text;
  const auto event_payload = nlohmann::ordered_json::parse(event_text.get<std::string>());
  EXPECT_EQ(member_names(event_payload), kMirror) << event_payload.dump();

  // The update state as an event: a check sends it to every window, the tray page's too.
  ASSERT_EQ(popover.page().evaluate(
                "(async () => { window.__updates = []; window.__corvaneHost.setEventSink((name, id, payload) => { "
                "if (name === 'update://state') window.__updates.push(payload); }); await window.__corvaneHost.invoke("
                "'plugin:event|listen', JSON.stringify({ event: 'update://state' })); return true; })()"),
            true);
  EXPECT_EQ(invoke(app.page(), "update_check", "{}").value("ok", false), true);
  const auto state_text = wait_in_page(popover.page(), "window.__updates[0]");
  ASSERT_TRUE(state_text.is_string()) << state_text;
  const auto state_payload = nlohmann::ordered_json::parse(state_text.get<std::string>());
  EXPECT_EQ(member_names(state_payload), kUpdateState) << state_payload.dump();

  EXPECT_EQ(console_errors(shell.process().stderr_text()), std::vector<std::string>{});
  shell.process().send_signal(SIGTERM);
  const auto ended = shell.process().wait(60s);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->exit_code, std::optional<int>(0)) << shell.process().stderr_text();
}

}  // namespace
}  // namespace corvane::test
