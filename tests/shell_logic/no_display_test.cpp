// Without a graphical session the program says so in one line, before Qt would.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shell_logic/startup.hpp"

namespace corvane {
namespace {

TEST(NoDisplay, OnlyAWindowingPlatformWithoutASessionIsRefused) {
  using Env = std::map<std::string, std::string>;
  const struct {
    const char* name;
    Env env;
    bool refused;
  } cases[] = {
      {"nothing set", {}, true},
      {"empty DISPLAY", {{"DISPLAY", ""}}, true},
      {"xcb chosen, no DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}}, true},
      {"wayland chosen, no session", {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ""}}, true},
      {"X11", {{"DISPLAY", ":0"}}, false},
      {"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {"offscreen chosen", {{"QT_QPA_PLATFORM", "offscreen"}}, false},
      {"minimal chosen", {{"QT_QPA_PLATFORM", "minimal"}}, false},
  };
  for (const auto& c : cases) {
    const auto line = no_display_line([&](const char* name) -> const char* {
      const auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    }, "/usr/lib/corvane/corvane-self-test");
    EXPECT_EQ(line.has_value(), c.refused) << c.name;
    if (!line) continue;
    EXPECT_TRUE(line->starts_with("corvane: Corvane needs a graphical session")) << *line;
    // What an installed user can run: the self-test program installed with this one.
    EXPECT_TRUE(line->ends_with("; to run its self-test without one, run /usr/lib/corvane/corvane-self-test.\n"))
        << *line;
    EXPECT_EQ(line->find('\n'), line->size() - 1) << "one line";
  }
}

}  // namespace
}  // namespace corvane
