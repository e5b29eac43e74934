#pragma once
// The screens of the signed-in workspace the walk visits, in order. A new
// screen adds one row here: how to reach it from the one before and what shows
// it has arrived; a sheet or an overlay also says how it closes again. The
// sign-in, model setup and onboarding phases, the settings panes (every pane
// row found on the page) and the tray page are walked by the test itself.
#include <string>
#include <vector>

namespace corvane::test {

struct WalkStop {
  std::string name;
  // Keys pressed as a user presses them ("Control+1", "Control+Alt+I"); empty: none.
  std::string keys;
  // Page script run before the keys (a click, say), true once it has acted: it
  // runs again until then; empty: none.
  std::string action;
  // Page expression, truthy once the screen is shown and settled.
  std::string ready;
  // A dialog over the workspace: the page behind it is inert, so the outline
  // (one main, one level-one heading) is not asked of it.
  bool modal = false;
  // Keys that close what the stop opened ("Escape"), and the expression truthy
  // once it has closed; `__walk.before` is what had the focus when it opened.
  std::string close = {};
  std::string closed = {};
};

inline std::vector<WalkStop> workspace_stops() {
  const std::string settled = " && !document.querySelector('.tab-loading')";
  auto tab = [&](const std::string& id) {
    return "document.querySelector('.desk-tab[data-tab=\"" + id + "\"][data-active=\"true\"] h1')" + settled;
  };
  const std::string surface = "document.querySelector('.surface:not([hidden]) h1')" + settled;
  auto quoted = [](const std::string& text) { return "'" + text + "'"; };
  const std::string loaded = " && __walk.shown('.loading-rows').length === 0";
  const std::string slot = ".research-slot:not([hidden])";
  // The subject's own workspace shows its name as the level-two heading.
  auto shown_subject = [&](const std::string& name) {
    return "__walk.shown('" + slot + " h2').some((h) => h.textContent.trim() === " + quoted(name) + ")";
  };
  // A sheet opened over the dossier, and the same sheet gone again.
  auto sheet = [&](const std::string& title) {
    return "__walk.named('[role=\"dialog\"]', " + quoted(title) + ") && !document.querySelector('.sheet-scrim.closing')" + loaded;
  };
  const std::string no_sheet = "!document.querySelector('.sheet-scrim')";
  const std::string focus_back = " && document.activeElement === __walk.before";
  auto button = [&](const std::string& scope, const std::string& name) {
    return "__walk.open(" + quoted(scope + " button") + ", " + quoted(name) + ")";
  };
  const std::string voice_panel = "__walk.named('section', 'Voice mode panel')";
  const std::string orb_listening =
      "document.getElementById(document.querySelector('.voice-orb')?.getAttribute('aria-describedby') ?? '')"
      "?.textContent === 'Listening'";
  const std::string panel_quiet =
      "![...__walk.named('section', 'Voice mode panel').querySelectorAll('[role=\"alert\"]')].some((a) => a.textContent.trim())";
  // A control found by a page expression, focused and clicked; where the focus returns.
  auto press_on = [](const std::string& element) {
    return "(() => { const b = " + element + "; if (!b || b.disabled) return false; b.focus(); __walk.before = b; b.click(); return true; })()";
  };
  const std::string popover_gone = "!document.querySelector('[role=\"dialog\"][aria-label=\"Corva status\"]')";
  const std::string ledger_row =
      "[...document.querySelectorAll('.ledger-row')].find((r) => r.querySelector('.ledger-symbol')?.textContent === 'INFY')";
  return {
      {"research", "Control+1", "", tab("research")},
      // The engine status, from the toolbar's chip: a modal popover, the page behind it inert.
      {"status popover", "", press_on("document.querySelector('.status-chip')"),
       "__walk.named('[role=\"dialog\"]', 'Corva status')", true, "Escape", popover_gone},
      // New research: the picker lists the holdings with their exchanges before anything is typed.
      {"New research", "", button("aside[aria-label=\"Research list\"]", "New Research"),
       sheet("New research") + " && __walk.shown('.picker-exchange').length > 0", true, "Escape", no_sheet + focus_back},
      // A filed dossier: its verdict sheet, the position card and the core valuation beside it.
      {"dossier INFY", "", "__walk.openRow('INFY')",
       shown_subject("INFY") + " && __walk.named('" + slot + " section', 'INFY')" +
           " && __walk.named('section', 'Your position') && __walk.shown('ul[aria-label=\"Valuation blocks\"] li').length > 0" +
           loaded + settled},
      {"dossier INFY, a filed stage opened", "", button(slot + " ol[aria-label=\"Filed stages\"]", "6 · Valuation, complete"),
       "__walk.named('section', 'Fair value (Stage 6)')" + loaded},
      {"Research inputs — INFY", "Control+Alt+I", "", sheet("Research inputs — INFY"), true, "Escape", no_sheet},
      {"Supply statements — INFY", "", button(slot, "Statements"), sheet("Supply statements — INFY"), true, "Escape",
       no_sheet + focus_back},
      {"Macro sheet — INFY", "", button(slot, "Macro"), sheet("Macro sheet — INFY"), true, "Escape", no_sheet + focus_back},
      {"Position calculators", "", button("aside[aria-label=\"Research list\"]", "Sizing"), sheet("Position calculators"), true,
       "Escape", no_sheet + focus_back},
      {"Export INFY", "", button(slot, "Export"), sheet("Export INFY"), true, "Escape", no_sheet + focus_back},
      // IPOs: the side column, and the saved offering's workspace.
      {"IPO side column", "", "__walk.open('[role=\"tab\"]', 'IPOs')",
       "__walk.heading('Find an IPO') && __walk.shown('aside[aria-label=\"Research list\"] .dossier-row').length > 0" + loaded},
      {"IPO offering", "", "__walk.openRow('Acme Renewables Ltd (made-up)')",
       shown_subject("Acme Renewables Ltd (made-up)") + loaded + settled},
      // Voice mode over the workspace, listening to the fake capture device; its own
      // key closes it, lets the microphone go and gives the focus back.
      {"voice mode panel", "Control+Shift+V", "__walk.recordCaptures()",
       voice_panel + " && " + orb_listening + " && __walk.capturing() && " + panel_quiet,
       false, "Control+Shift+V", "!" + voice_panel + " && !__walk.capturing()" + focus_back},
      {"chat", "Control+2", "", tab("chat")},
      {"portfolio", "Control+3", "", tab("portfolio")},
      // A holding open in the side column, narrowing the ledger, with its chart drawn.
      {"portfolio, INFY in the holding pane", "", press_on(ledger_row),
       "__walk.named('section', 'Holding INFY') && document.querySelector('.holding-pane svg[role=\"img\"] path[data-part=\"line\"]')"},
      {"INFY chart sheet", "", press_on("[...document.querySelectorAll('.holding-pane button')].find((b) => b.textContent.trim().endsWith('Full chart'))"),
       sheet("INFY") + " && document.querySelector('.chart-sheet svg[role=\"img\"] path[data-part=\"line\"]')", true, "Escape",
       no_sheet + focus_back},
      {"market", "Control+4", "", tab("market")},
      {"news", "Control+5", "", surface},
      {"settings", "Control+6", "", surface + " && document.querySelector('button[data-pill-key]')"},
  };
}

}  // namespace corvane::test
