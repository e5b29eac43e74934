/*
 * Builds the per-window command grants from the command table and the event-command table, and
 * answers checks against them. Command entries contribute allowed windows. Event entries
 * contribute allowed and denied windows under their key. A check refuses, in this order, a
 * non-local origin, any denial of the key, a key with no grant, and a label outside the grant.
 */
#include "commands/permissions.hpp"

#include <algorithm>

#include "commands/command_table.hpp"

namespace corvane::commands {

PermissionAuthority PermissionAuthority::from_command_table() {
  PermissionAuthority authority;
  for (const auto& command : command_table()) {
    // A command listing no windows gets no entry, so check refuses it for every window.
    if (command.windows.empty()) continue;
    // assign replaces rather than appends, so a later entry with the same name, including an event
    // command's allow list, overwrites the windows granted earlier.
    auto& windows = authority.allowed_[std::string(command.name)];
    windows.assign(command.windows.begin(), command.windows.end());
  }
  for (const auto& command : event_command_table()) {
    if (!command.allow.empty()) {
      authority.allowed_[std::string(command.key)].assign(command.allow.begin(), command.allow.end());
    }
    if (!command.deny.empty()) {
      authority.denied_[std::string(command.key)].assign(command.deny.begin(), command.deny.end());
    }
  }
  return authority;
}

std::expected<void, std::string> PermissionAuthority::check(std::string_view key, std::string_view window_label,
                                                            CallerOrigin origin) const {
  // Every grant of this build is for local content only.
  if (origin != CallerOrigin::Local) return std::unexpected(not_allowed_error(key));
  // A denial is checked first, so it refuses the key even for a window that its grant lists.
  if (denied_.contains(key)) return std::unexpected(not_allowed_error(key));
  const auto it = allowed_.find(key);
  if (it == allowed_.end()) return std::unexpected(not_allowed_error(key));
  if (std::ranges::find(it->second, window_label) == it->second.end()) return std::unexpected(not_allowed_error(key));
  return {};
}

std::vector<std::string> PermissionAuthority::allowed_windows(std::string_view key) const {
  const auto it = allowed_.find(key);
  // Returns a copy, so callers cannot change the stored grants.
  return it == allowed_.end() ? std::vector<std::string>{} : it->second;
}

std::string not_allowed_error(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

}  // namespace corvane::commands
