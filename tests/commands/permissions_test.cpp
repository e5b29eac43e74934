// The resolved per-window grants: one row per command for each caller.
#include <gtest/gtest.h>

#include <set>

#include "commands/command_table.hpp"
#include "commands/permissions.hpp"

namespace corvane::commands {
namespace {

// The only five commands the tray window may call.
const std::set<std::string_view> kTrayCommands = {"quit_app", "show_main", "tray_mirror_get", "tray_popover_fit",
                                                  "core_restart"};
// Commands the main window may not call; every other command in the table is open to main,
// including core_restart, which tray may also call.
const std::set<std::string_view> kMainRefused = {"quit_app", "show_main", "tray_mirror_get", "tray_popover_fit",
                                                 "menu_state_set"};

// check returns a value when the call is granted and the refusal text otherwise; origin defaults
// to Local, since a Remote caller is refused every command.
bool allowed(const PermissionAuthority& authority, std::string_view key, std::string_view label,
             CallerOrigin origin = CallerOrigin::Local) {
  return authority.check(key, label, origin).has_value();
}

TEST(Permissions, EveryCommandForEveryCaller) {
  const auto authority = PermissionAuthority::from_command_table();
  std::size_t main_count = 0;
  std::size_t tray_count = 0;
  for (const auto& command : command_table()) {
    SCOPED_TRACE(std::string(command.name));
    const bool main = allowed(authority, command.name, "main");
    const bool tray = allowed(authority, command.name, "tray");
    EXPECT_EQ(main, !kMainRefused.contains(command.name));
    EXPECT_EQ(tray, kTrayCommands.contains(command.name));
    // Labels match exactly, so "other" and "Main" get nothing, and a Remote origin is refused even
    // with a granted label.
    EXPECT_FALSE(allowed(authority, command.name, "other"));
    EXPECT_FALSE(allowed(authority, command.name, "Main"));
    EXPECT_FALSE(allowed(authority, command.name, "main", CallerOrigin::Remote));
    EXPECT_FALSE(allowed(authority, command.name, "tray", CallerOrigin::Remote));
    main_count += main;
    tray_count += tray;
  }
  // 66 of the table's commands are open to main and 5 to tray, so a change to the table must keep
  // these totals in step.
  EXPECT_EQ(main_count, 66u);
  EXPECT_EQ(tray_count, 5u);
}

TEST(Permissions, EventCommandsListenButNeverEmit) {
  const auto authority = PermissionAuthority::from_command_table();
  // The event plugin keys are granted outside the command table: both windows may listen and
  // unlisten but not emit, and other plugin keys are refused.
  for (const char* label : {"main", "tray"}) {
    EXPECT_TRUE(allowed(authority, "plugin:event|listen", label));
    EXPECT_TRUE(allowed(authority, "plugin:event|unlisten", label));
    EXPECT_FALSE(allowed(authority, "plugin:event|emit", label));
    EXPECT_FALSE(allowed(authority, "plugin:event|emit_to", label));
    EXPECT_FALSE(allowed(authority, "plugin:window|close", label));
    EXPECT_FALSE(allowed(authority, "plugin:opener|open_url", label));
  }
  EXPECT_FALSE(allowed(authority, "plugin:event|listen", "other"));
}

// The refusal text quotes the key as given, including a case-mismatched one.
TEST(Permissions, RefusalNamesTheKey) {
  const auto authority = PermissionAuthority::from_command_table();
  const auto refused = authority.check("menu_state_set", "main", CallerOrigin::Local);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Command menu_state_set not allowed by ACL");
  EXPECT_EQ(authority.check("core_Status", "main", CallerOrigin::Local).error(),
            "Command core_Status not allowed by ACL");
}

}  // namespace
}  // namespace corvane::commands
