// tray_mirror_set, tray_mirror_get and tray_popover_fit through the dispatcher,
// over a recording shell that keeps the tray menu as plain items.
#include <gtest/gtest.h>

#include "shell_logic/tray/tray_records.hpp"
#include "support/command_harness.hpp"

namespace corvane::commands {
namespace {

using test::PendingCall;

// The tray records as start-up registers them, over a menu the shell keeps.
struct TrayApp : test::TestApp {
  // The menu is created from the initial items before the tray records are registered, so a mirror
  // set has an existing menu to rewrite.
  TrayApp() {
    (void)shell->create_tray_menu(core::initial_tray_menu_items());
    core::register_tray_records(app->state());
  }

  // Dispatches the named command from the given window label (main by default) and blocks until
  // its outcome arrives.
  CommandOutcome call(std::string name, std::string_view args, std::string label = "main") {
    PendingCall pending;
    EXPECT_TRUE(dispatch_command(app, pending.make(std::move(name), args, std::move(label))));
    return pending.wait();
  }

  std::vector<std::string> menu_texts() const {
    std::vector<std::string> texts;
    for (const auto& item : shell->tray_menu()) texts.push_back(item.text);
    return texts;
  }
};

// A loaded, connected snapshot with one day move and a research step, which yields three mirror
// lines.
const std::string kThreeLines =
    R"({"snapshot":{"conn":"connected","signed_in":true,"loaded":true,
        "day_moves":[{"currency":"INR","pct":1.5,"valued":10}],"research":{"subject":"Acme","step":2}}})";

TEST(TrayMirror, SetRebuildsTheLinesBetweenShowAndStatusReusingIds) {
  TrayApp t;
  ASSERT_EQ(t.call("tray_mirror_set", kThreeLines), CommandOutcome(nullptr));
  // Mirror lines go between "Show Corvane" and the status line. The research line shows "of 10",
  // and an empty market list still adds "Research only".
  EXPECT_EQ(t.menu_texts(), (std::vector<std::string>{"Show Corvane", "Day move \u00b7 INR +1.50%",
                                                       "Researching Acme \u2014 step 2 of 10", "Research only",
                                                       "Status: starting\u2026", "Quit"}));
  const auto menu = t.shell->tray_menu();
  EXPECT_EQ(menu[1].id, "mirror-0");
  EXPECT_EQ(menu[3].id, "mirror-2");
  // Indices 1–4 cover the three mirror lines and the status line, and every one of them is
  // disabled.
  for (std::size_t i = 1; i <= 4; ++i) EXPECT_FALSE(menu[i].enabled) << menu[i].text;

  ASSERT_EQ(t.call("tray_mirror_set", R"({"snapshot":{"conn":"connecting","signed_in":true,"loaded":false}})"),
            CommandOutcome(nullptr));
  EXPECT_EQ(t.menu_texts(),
            (std::vector<std::string>{"Show Corvane", "connecting\u2026", "Status: starting\u2026", "Quit"}));
  // A shorter set reuses ids from mirror-0, so ids follow the line's position rather than its
  // text.
  EXPECT_EQ(t.shell->tray_menu()[1].id, "mirror-0");

  ASSERT_EQ(t.call("tray_mirror_set", R"({"snapshot":{"conn":"connected","signed_in":true,"loaded":false}})"),
            CommandOutcome(nullptr));
  // Connected but not loaded yields no mirror lines at all, leaving only the fixed items.
  EXPECT_EQ(t.menu_texts(), (std::vector<std::string>{"Show Corvane", "Status: starting\u2026", "Quit"}));
}

TEST(TrayMirror, GetAnswersNullBeforeTheFirstSetThenTheStoredForm) {
  TrayApp t;
  // Before any set, get answers null.
  EXPECT_EQ(t.call("tray_mirror_get", "{}", "tray"), CommandOutcome(nullptr));
  ASSERT_EQ(t.call("tray_mirror_set", R"({"snapshot":{"conn":"connected","signed_in":true,"loaded":false,"zz":1}})"),
            CommandOutcome(nullptr));
  const auto stored = t.call("tray_mirror_get", "{}", "tray");
  ASSERT_TRUE(stored.has_value());
  // The stored form drops the unknown key "zz" and fills missing lists with [] and a missing
  // research with null.
  EXPECT_EQ(*stored, PageJson::parse(
                         R"({"conn":"connected","signed_in":true,"loaded":false,"day_moves":[],"research":null,"markets":[]})"));
}

TEST(TrayMirror, StoredFormKeepsTheKeyOrderOfEachRecord) {
  commands::ParsedArgs args = *parse_command_args(
      R"({"snapshot":{"markets":[{"sparkline":[1,2],"label":"A"}],"research":{"step":1,"subject":"S"},
          "day_moves":[{"valued":3,"pct":1,"currency":"X"}],"loaded":true,"signed_in":false,"conn":"c","zz":1}})");
  const auto snapshot = core::read_mirror_snapshot(args.at("snapshot"));
  ASSERT_TRUE(snapshot.has_value());
  // Output follows a fixed key order whatever the input order. Numbers other than the research
  // step are written as doubles (3 becomes 3.0), and missing market prices become null.
  EXPECT_EQ(core::write_mirror_snapshot(*snapshot).dump(),
            R"({"conn":"c","signed_in":false,"loaded":true,"day_moves":[{"currency":"X","pct":1.0,"valued":3.0}],)"
            R"("research":{"subject":"S","step":1},)"
            R"("markets":[{"label":"A","pct":null,"price":null,"prev_close":null,"sparkline":[1.0,2.0]}]})");
}

struct RefusalCase {
  const char* why;
  const char* snapshot;
};

// Prints only the reason, so a failing parameter reads as that reason.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.why; }

class TrayMirrorRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(TrayMirrorRefusal, ChangesNothing) {
  TrayApp t;
  ASSERT_EQ(t.call("tray_mirror_set", kThreeLines), CommandOutcome(nullptr));
  const auto before = t.call("tray_mirror_get", "{}", "tray");
  const auto menu_before = t.menu_texts();
  const auto events_before = t.calls_of(ShellCall::Kind::EmitEvent).size();

  // The rejected snapshot must leave the stored value, the menu texts and the event count exactly
  // as they were after the first set.
  const auto refused = t.call("tray_mirror_set", std::string(R"({"snapshot":)") + GetParam().snapshot + "}");
  ASSERT_FALSE(refused.has_value()) << GetParam().why;
  EXPECT_TRUE(refused.error().get<std::string>().starts_with("invalid args `snapshot` for command `tray_mirror_set`: "))
      << refused.error();
  EXPECT_EQ(t.call("tray_mirror_get", "{}", "tray"), before) << GetParam().why;
  EXPECT_EQ(t.menu_texts(), menu_before) << GetParam().why;
  EXPECT_EQ(t.calls_of(ShellCall::Kind::EmitEvent).size(), events_before) << GetParam().why;
}

// The three required keys, shared by most cases. The step must be an integer literal within u32
// (4294967296 is 2^32), and 1e400 overflows a double. A repeated key is refused rather than
// resolved by the last value.
#define BASE R"("conn":"connected","signed_in":true,"loaded":true)"
INSTANTIATE_TEST_SUITE_P(
    Table, TrayMirrorRefusal,
    testing::Values(RefusalCase{"fractional step", R"({)" BASE R"(,"research":{"subject":"S","step":2.5}})"},
                    RefusalCase{"step written with a fraction", R"({)" BASE R"(,"research":{"subject":"S","step":1.0}})"},
                    RefusalCase{"negative step", R"({)" BASE R"(,"research":{"subject":"S","step":-1}})"},
                    RefusalCase{"step above u32", R"({)" BASE R"(,"research":{"subject":"S","step":4294967296}})"},
                    RefusalCase{"null day_moves", R"({)" BASE R"(,"day_moves":null})"},
                    RefusalCase{"null markets", R"({)" BASE R"(,"markets":null})"},
                    RefusalCase{"null sparkline", R"({)" BASE R"(,"markets":[{"label":"A","sparkline":null}]})"},
                    RefusalCase{"null inside sparkline", R"({)" BASE R"(,"markets":[{"label":"A","sparkline":[1,null]}]})"},
                    RefusalCase{"repeated top-level key", R"({)" BASE R"(,"loaded":false})"},
                    RefusalCase{"repeated key in a day move",
                                R"({)" BASE R"(,"day_moves":[{"currency":"A","currency":"B","pct":1,"valued":1}]})"},
                    RefusalCase{"missing conn", R"({"signed_in":true,"loaded":true})"},
                    RefusalCase{"missing label", R"({)" BASE R"(,"markets":[{"pct":1}]})"},
                    RefusalCase{"missing currency", R"({)" BASE R"(,"day_moves":[{"pct":1,"valued":1}]})"},
                    RefusalCase{"string for a number", R"({)" BASE R"(,"day_moves":[{"currency":"A","pct":"1","valued":1}]})"},
                    RefusalCase{"number beyond a double", R"({)" BASE R"(,"markets":[{"label":"A","price":1e400}]})"},
                    RefusalCase{"not an object", R"([1])"}));
#undef BASE

TEST(TrayMirror, TheEventGoesToTrayWindowsOnlyOncePerAcceptedSet) {
  TrayApp t;
  ASSERT_EQ(t.call("tray_mirror_set", kThreeLines), CommandOutcome(nullptr));
  (void)t.call("tray_mirror_set", R"({"snapshot":{"conn":1}})");
  const auto events = t.calls_of(ShellCall::Kind::EmitEvent);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "tray://mirror");
  EXPECT_EQ(events[0].only_label, std::optional<std::string>("tray"));
  // The event goes only to the tray window, and its payload equals what get returns afterwards.
  EXPECT_EQ(events[0].payload, *t.call("tray_mirror_get", "{}", "tray"));
}

// A listener that reads the snapshot back while the event is being delivered.
class ReadingBackShell : public HeadlessShell {
 public:
  std::weak_ptr<App> app;
  std::optional<CommandOutcome> read_back;

  // The get is dispatched and waited on inside the emit, so a set must allow a get to complete
  // while its event is being delivered.
  void emit_event(std::string_view name, const PageJson& payload, std::optional<std::string> only) override {
    HeadlessShell::emit_event(name, payload, only);
    PendingCall pending;
    ASSERT_TRUE(dispatch_command(app.lock(), pending.make("tray_mirror_get", "{}", "tray")));
    read_back = pending.wait();
  }
};

TEST(TrayMirror, AListenerMayReadTheSnapshotDuringTheEvent) {
  auto shell = std::make_shared<ReadingBackShell>();
  auto app = std::make_shared<App>(shell, std::make_shared<AsyncRuntime>(1, 8));
  shell->app = app;
  core::register_tray_records(app->state());
  PendingCall pending;
  // The tray menu is never created on this shell; only the records are registered before the set.
  ASSERT_TRUE(dispatch_command(app, pending.make("tray_mirror_set", kThreeLines)));
  ASSERT_EQ(pending.wait(), CommandOutcome(nullptr));
  ASSERT_TRUE(shell->read_back.has_value());
  ASSERT_TRUE(shell->read_back->has_value());
  EXPECT_EQ((**shell->read_back)["conn"], "connected");
}

TEST(TrayPopoverFit, NeedsANumberHeightAndChangesNothing) {
  TrayApp t;
  // A numeric height is accepted, while a string height is refused with the argument-error prefix.
  // Neither call positions the popover.
  EXPECT_EQ(t.call("tray_popover_fit", R"({"height":500})", "tray"), CommandOutcome(nullptr));
  const auto refused = t.call("tray_popover_fit", R"({"height":"500"})", "tray");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().get<std::string>().starts_with("invalid args `height` for command `tray_popover_fit`: "));
  EXPECT_TRUE(t.calls_of(ShellCall::Kind::PositionPopover).empty());
}

}  // namespace
}  // namespace corvane::commands
