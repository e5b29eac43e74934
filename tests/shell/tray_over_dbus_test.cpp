// The tray as a desktop meets it: the real program on a private session bus
// whose StatusNotifierWatcher is a stub, the menu read and clicked over
// com.canonical.dbusmenu, and a left click sent as Activate.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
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

fs::path capture(const TempDir& logs, const std::string& name) {
  const auto dir = logs.path() / name;
  fs::create_directories(dir);
  return dir;
}

std::string hex_colour(std::uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", colour & 0xffffffu);
  return text;
}

std::string describe(const std::optional<WindowPixels>& shown, std::uint32_t page_colour) {
  std::string out = "page background " + hex_colour(page_colour) + "; popover ";
  if (!shown) return out + "not found on the screen";
  return out + "depth " + std::to_string(shown->depth) + ", commonest " + hex_colour(shown->commonest()) + " (" +
         std::to_string(shown->share_of(shown->commonest())) + "), black " + std::to_string(shown->share_of(0));
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

struct MenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
};

// The child items of the root in gdbus's print of GetLayout, in order.
std::vector<MenuItem> parse_layout(const std::string& text) {
  std::vector<MenuItem> items;
  static const std::regex item(R"(<\((\d+), \{([^}]*)\}, (?:@av )?\[)");
  static const std::regex label(R"('label': <'([^']*)'>)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), item); it != std::sregex_iterator(); ++it) {
    const std::string properties = (*it)[2];
    std::smatch found;
    if (!std::regex_search(properties, found, label)) continue;  // separators and the like
    items.push_back({(*it)[1], found[1], properties.find("'enabled': <false>") == std::string::npos});
  }
  return items;
}

class Desktop {
 public:
  explicit Desktop(const TempDir& logs) : logs_(logs) {
    bus_ = std::make_unique<ChildProcess>(DBUS_DAEMON_PROGRAM,
                                          std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                                                   "--print-address=1"},
                                          process_environment(), capture(logs, "bus"));
    EXPECT_TRUE(eventually([&] { return bus_->stdout_text().find('\n') != std::string::npos; }, 30s));
    address_ = first_line(bus_->stdout_text());
    watcher_ = std::make_unique<ChildProcess>(SNI_WATCHER_STUB, std::vector<std::string>{"sni-watcher-stub"},
                                              env({}), capture(logs, "watcher"));
    EXPECT_TRUE(eventually([&] { return watcher_->stdout_text().find("ready") != std::string::npos; }, 30s));
  }

  Environment env(Environment extra) const {
    auto env = process_environment();
    env["DBUS_SESSION_BUS_ADDRESS"] = address_;
    for (auto& [name, value] : extra) {
      if (value.empty()) env.erase(name);
      else env[name] = value;
    }
    return env;
  }

  // "<service> <path>" of the first item that registered.
  std::optional<std::pair<std::string, std::string>> item() const {
    std::istringstream lines(watcher_->stdout_text());
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string kind, service, path;
      if (words >> kind >> service >> path && kind == "item") return std::make_pair(service, path);
    }
    return std::nullopt;
  }

  // One gdbus call; answers its printed result.
  std::string call(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"gdbus", "call", "--session"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess gdbus(GDBUS_PROGRAM, argv, env({}), capture(logs_, "gdbus" + std::to_string(++calls_)));
    const auto ended = gdbus.wait(30s);
    EXPECT_TRUE(ended && ended->exit_code == 0) << gdbus.stderr_text();
    return gdbus.stdout_text();
  }

 private:
  const TempDir& logs_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> watcher_;
  std::string address_;
  int calls_ = 0;
};



TEST(TrayOverDBus, MenuTextsPopoverOnActivateAndQuitExitsZero) {
  TempDir logs;
  TempDir home;
  // A runtime directory of the test's own (mkdtemp's are private): the default one,
  // /tmp/corvane-<uid>, holds the single-instance lock of every other Corvane of
  // this user, and a launch that finds it taken hands over to that one and ends.
  TempDir runtime;
  Desktop desktop(logs);
  VirtualDisplay display(capture(logs, "xvfb"));
  LaunchedShell host(bin_dir() / "corvane-test", {},
                     desktop.env({{"HOME", home.path().string()},
                                  {"XDG_CONFIG_HOME", (home.path() / ".config").string()},
                                  {"XDG_CACHE_HOME", (home.path() / ".cache").string()},
                                  {"XDG_DATA_HOME", (home.path() / ".local/share").string()},
                                  {"XDG_RUNTIME_DIR", runtime.path().string()},
                                  {"DISPLAY", display.name()},
                                  {"WAYLAND_DISPLAY", ""},
                                  {"QT_QPA_PLATFORM", "xcb"},
                                  // A microphone exists and the fake media UI switch is set: the
                                  // popover must still be refused it.
                                  {"QTWEBENGINE_CHROMIUM_FLAGS",
                                   "--disable-gpu --use-fake-device-for-media-stream --use-fake-ui-for-media-stream"},
                                  {"CORVANE_TEST_CONTROL", ""},
                                  {"CORVANE_ACCEPTANCE", ""}}),
                     capture(logs, "host"));
  SCOPED_TRACE(host.output());

  auto main_page = host.open_page();
  ASSERT_TRUE(main_page);
  ASSERT_TRUE(eventually([&] { return desktop.item().has_value(); }, 60s)) << "the tray icon never registered";
  const auto [service, item_path] = *desktop.item();
  const auto menu_property = desktop.call({"--dest", service, "--object-path", item_path, "--method",
                                           "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "Menu"});
  std::smatch found;
  ASSERT_TRUE(std::regex_search(menu_property, found, std::regex(R"(objectpath '([^']+)')"))) << menu_property;
  const std::string menu_path = found[1];
  std::string raw_layout;
  const auto layout = [&] {
    raw_layout = desktop.call({"--dest", service, "--object-path", menu_path, "--method",
                                      "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]"});
    return parse_layout(raw_layout);
  };
  const auto labels = [&](const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.label);
    return out;
  };

  // The main window's feeder hands the host its first snapshot once the page's state has held still for 2 s:
  // signed out, the core not connected, so one connection line. Let it settle before this test's own snapshots.
  const auto feeder_line = [&](const std::vector<std::string>& items) {
    return items.size() == 4 && (items[1] == "core offline" || items[1] == "connecting\u2026");
  };
  ASSERT_TRUE(eventually([&] { return feeder_line(labels(layout())); }, 30s)) << raw_layout;
  std::this_thread::sleep_for(2500ms);
  const auto settled = labels(layout());
  EXPECT_TRUE(feeder_line(settled)) << raw_layout;
  EXPECT_EQ(settled.front(), "Show Corvane");
  EXPECT_EQ(settled.back(), "Quit");

  const auto set = invoke(*main_page, "tray_mirror_set",
                          R"({"snapshot":{"conn":"connected","signed_in":true,"loaded":true,
                              "day_moves":[{"currency":"INR","pct":-0.5,"valued":1}],
                              "markets":[{"label":"Index A","pct":-1.24}]}})");
  ASSERT_EQ(set.value("ok", false), true) << set;
  std::vector<MenuItem> three;
  ASSERT_TRUE(eventually([&] { return (three = layout()).size() == 6; }, 30s));
  EXPECT_EQ(labels(three), (std::vector<std::string>{"Show Corvane", "Day move \u00b7 INR -0.50%", "Index A \u22121.2%",
                                                     "Research only", "Status: starting\u2026", "Quit"}));
  for (std::size_t i = 1; i <= 4; ++i) EXPECT_FALSE(three[i].enabled) << three[i].label;
  EXPECT_TRUE(three[0].enabled);
  EXPECT_TRUE(three[5].enabled);

  ASSERT_EQ(invoke(*main_page, "tray_mirror_set", R"({"snapshot":{"conn":"connecting","signed_in":true,"loaded":false}})")
                .value("ok", false),
            true);
  std::vector<MenuItem> one;
  ASSERT_TRUE(eventually([&] { return (one = layout()).size() == 4; }, 30s));
  EXPECT_EQ(labels(one), (std::vector<std::string>{"Show Corvane", "connecting\u2026", "Status: starting\u2026", "Quit"}));

  // A left click as an SNI host sends it: the popover opens on the tray page.
  desktop.call({"--dest", service, "--object-path", item_path, "--method", "org.kde.StatusNotifierItem.Activate", "0",
                "0"});
  auto tray_page = host.open_page(kMainPage + "#tray");
  ASSERT_TRUE(tray_page);
  EXPECT_EQ(wait_in_page(*tray_page, "document.visibilityState === 'visible' && innerWidth === 320 && innerHeight === 360"),
            true)
      << tray_page->evaluate("innerWidth + 'x' + innerHeight");
  ASSERT_EQ(wait_in_page(*tray_page, "document.readyState === 'complete' && typeof window.__corvaneHost === 'object'"),
            true);
  EXPECT_EQ(tray_page->evaluate("navigator.mediaDevices.getUserMedia({audio: true}).then(s => { "
                                "s.getTracks().forEach(t => t.stop()); return 'granted'; }, e => e.name)"),
            "NotAllowedError");
  const auto stored = invoke(*tray_page, "tray_mirror_get", "{}");
  EXPECT_EQ(stored.value("ok", false), true) << stored;
  // The page in the program's own engine: a snapshot with a day move shows it.
  ASSERT_EQ(invoke(*main_page, "tray_mirror_set",
                   R"({"snapshot":{"conn":"connected","signed_in":true,"loaded":true,
                       "day_moves":[{"currency":"INR","pct":1.234,"valued":400000}],"research":{"subject":"TCS","step":3},
                       "markets":[{"label":"Index A","pct":-1.24,"price":100,"prev_close":101,"sparkline":[101,100.5,100]}]}})")
                .value("ok", false),
            true);
  EXPECT_EQ(wait_in_page(*tray_page, "document.body.innerText.includes('DAY MOVE') && document.body.innerText.includes('+1.23%')"
                                     " && document.body.innerText.includes('Researching TCS \u2014 step 3 of 10')"),
            true)
      << tray_page->evaluate("document.body.innerText");
  // What the X server shows in the popover's place, with no compositing manager running: the page
  // itself, its background with text on it, not a black box.
  const auto background = tray_page->evaluate(
      "(() => { const colour = getComputedStyle(document.body).backgroundColor;"
      " const rgb = colour.match(/^rgb\\((\\d+), (\\d+), (\\d+)\\)$/);"
      " return rgb ? rgb[1] * 65536 + rgb[2] * 256 + Number(rgb[3]) : colour; })()");
  ASSERT_TRUE(background.is_number_integer()) << "the page's own background is not opaque: " << background;
  const auto page_colour = background.get<std::uint32_t>();
  ASSERT_NE(page_colour, 0u) << "a black window would pass for the page";
  std::optional<WindowPixels> shown;
  const auto drawn = [&] {
    const auto popover = display.find_window("Corvane", 320, 360);
    if (!popover || !(shown = display.pixels(*popover))) return false;
    return shown->commonest() == page_colour && shown->share_of(page_colour) < 0.995;
  };
  EXPECT_TRUE(eventually(drawn, 60s)) << describe(shown, page_colour);
  // No page of either window logged an error: a refused content policy logs one too.
  std::istringstream logged(host.process().stderr_text());
  for (std::string line; std::getline(logged, line);) EXPECT_FALSE(line.starts_with("console[2]")) << line;
  EXPECT_EQ(invoke(*main_page, "tray_popover_fit", R"({"height":500})").value("value", ""),
            "\"Command tray_popover_fit not allowed by ACL\"");

  // Losing the focus hides it.
  display.focus_window_of_our_own();
  EXPECT_EQ(wait_in_page(*tray_page, "document.visibilityState === 'hidden'"), true);

  // "Quit" clicked over dbusmenu ends the program with 0.
  const auto quit = std::find_if(one.begin(), one.end(), [](const MenuItem& item) { return item.label == "Quit"; });
  ASSERT_NE(quit, one.end());
  desktop.call({"--dest", service, "--object-path", menu_path, "--method", "com.canonical.dbusmenu.Event", quit->id,
                "clicked", "<0>", "0"});
  const auto ended = host.process().wait(60s);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->exit_code, std::optional<int>(0));
}

}  // namespace
}  // namespace corvane::test
