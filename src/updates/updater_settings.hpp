#pragma once
// Where the updater looks for releases and what it trusts. The built-in values
// come from the build (the service origin and package kind are build settings, the
// verification key a constant of the release process); tests register their own
// settings before the set-up does, and the first registered stays.
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "updates/release_rules.hpp"

namespace corvane::updates {

// The service's path template, filled in by the check.
inline constexpr std::string_view kUpdateEndpointPath =
    "/updates/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}";

struct UpdaterSettings {
  std::string origin;    // https://host[:port], no path
  std::string key_text;  // Base64 text of a minisign public-key file; empty: none
  PackageMarker marker = PackageMarker::None;
  std::filesystem::path ca_bundle;  // trust anchors of the HTTPS client
};

UpdaterSettings built_in_updater_settings();

// The service origin of this build and its endpoint template.
std::string_view built_in_update_origin();
std::string built_in_update_endpoint();
// The built-in verification key (Base64 of a minisign public-key file).
std::string_view built_in_update_key();

void register_updater_settings(StateStore& store, UpdaterSettings settings);
const UpdaterSettings& updater_settings(const AppHandle& app);

}  // namespace corvane::updates
