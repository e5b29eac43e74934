#pragma once
// The per-window command grants, resolved once from the command table. Every
// command message from a page is checked here before dispatch; the caller's
// window label comes from the host's own record of the window, never from the page.
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::commands {

// Whether the calling page was served from the application's own origin.
enum class CallerOrigin { Local, Remote };

class PermissionAuthority {
 public:
  // Built from the generated command table and the shell's event commands.
  static PermissionAuthority from_command_table();

  // Refuses with "Command <key> not allowed by ACL". A denial wins over a grant;
  // a key nobody is granted, an unknown label and a remote page are refused.
  std::expected<void, std::string> check(std::string_view key, std::string_view window_label,
                                         CallerOrigin origin) const;

  // The labels allowed a key (empty when none), for tests and the fake host.
  std::vector<std::string> allowed_windows(std::string_view key) const;

 private:
  using GrantMap = std::map<std::string, std::vector<std::string>, std::less<>>;
  GrantMap allowed_;
  GrantMap denied_;
};

std::string not_allowed_error(std::string_view key);

}  // namespace corvane::commands
