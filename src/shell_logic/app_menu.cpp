/*
 * Carries out application-menu choices by their id; each known item except quit first brings the
 * main window forward.
 */
#include "shell_logic/app_menu.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "shell_logic/quit.hpp"
#include "updates/update_check.hpp"

namespace corvane {

void show_main_window(const AppHandle& app) {
  auto& shell = app->shell();
  shell.show_window("main");
  shell.unminimize_window("main");
  shell.focus_window("main");
}

}  // namespace corvane

namespace corvane::menu {

void on_menu_event(const AppHandle& app, std::string_view item_id) {
  const bool known = std::ranges::any_of(APP_MENU_ITEMS, [&](const MenuItem& item) { return item.id == item_id; });
  if (!known) return;
  if (item_id == "app.quit") {
    // Quit returns before show_main_window, so the window is not raised on the way out.
    spawn_detached(app->runtime(), quit_after_core_stop(app, 0));
    return;
  }
  show_main_window(app);
  if (item_id == "app.checkUpdates") {
    spawn_detached(app->runtime(), [](AppHandle app) -> boost::asio::awaitable<void> {
      co_await updates::check_for_update(app, true);
    }(app));
    return;
  }
  app->shell().emit_event("menu://action", PageJson(item_id), std::string("main"));
}

}  // namespace corvane::menu
