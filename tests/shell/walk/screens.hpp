#pragma once
// The screens of the signed-in workspace the walk visits, in order. A new
// screen adds one row here: how to reach it from the one before and what shows
// it has arrived. The sign-in, model setup and onboarding phases, the settings
// panes (every pane row found on the page) and the tray page are walked by the
// test itself.
#include <string>
#include <vector>

namespace corvane::test {

struct WalkStop {
  std::string name;
  // Keys pressed as a user presses them ("Control+1"); empty: none.
  std::string keys;
  // Page script run after the keys (a click, say); empty: none.
  std::string action;
  // Page expression, truthy once the screen is shown and settled.
  std::string ready;
};

inline std::vector<WalkStop> workspace_stops() {
  const std::string settled = " && !document.querySelector('.tab-loading')";
  auto tab = [&](const std::string& id) {
    return "document.querySelector('.desk-tab[data-tab=\"" + id + "\"][data-active=\"true\"] h1')" + settled;
  };
  const std::string surface = "document.querySelector('.surface:not([hidden]) h1')" + settled;
  return {
      {"research", "Control+1", "", tab("research")},
      {"chat", "Control+2", "", tab("chat")},
      {"portfolio", "Control+3", "", tab("portfolio")},
      {"market", "Control+4", "", tab("market")},
      {"news", "Control+5", "", surface},
      {"settings", "Control+6", "", surface + " && document.querySelector('button[data-pill-key]')"},
  };
}

}  // namespace corvane::test
