#pragma once
// The program's built-in configuration, fixed at build time: identity, the main
// window, the plugin settings, the default window icon, the per-window command
// grants and the embedded asset table. Built once at start-up; read-only after.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "webui/asset_table.hpp"
#include "commands/permissions.hpp"

namespace corvane::context {

struct SemanticVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
};

struct PackageInfo {
  std::string name;         // "Corvane"
  SemanticVersion version;  // 0.2.18
  std::string authors;      // empty
  std::string description;
  std::string package_name;  // "corvane-qt"
};

struct WindowConfig {
  std::string label;
  std::string url;  // the embedded page
  std::string title;
  int width = 0;  // inner size, logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool center = true;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  std::optional<std::filesystem::path> data_directory;
};

inline constexpr int kIconSize = 32;
using WindowIcon = std::array<std::uint8_t, kIconSize * kIconSize * 4>;  // RGBA, every pixel opaque

struct AppContext {
  std::string identifier;  // "com.corvane.desktop"
  PackageInfo package;
  std::vector<WindowConfig> windows;
  std::string dev_server_url;  // unused by this build
  nlohmann::json deep_link_settings;
  nlohmann::json updater_settings;
  WindowIcon default_window_icon;
  commands::PermissionAuthority permissions;
  const assets::AssetTable* assets;
};

AppContext build_app_context(const assets::AssetTable& assets);

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
// A thread that cannot be created is a fatal stop; a failure while building is
// answered as its text. inject_failure makes the build fail (test builds only).
std::expected<AppContext, std::string> build_app_context_on_context_thread(const assets::AssetTable& assets,
                                                                           bool inject_failure = false);

}  // namespace corvane::context
