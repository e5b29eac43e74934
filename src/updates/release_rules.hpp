#pragma once
// The rules a release must meet besides its signatures: newer than what is
// installed, downloaded from where its receipt says, for this installation.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "updates/receipt.hpp"
#include "url/url.hpp"

namespace corvane::updates {

// The build's operating system and processor joined by "-".
inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";

// Whether the update is newer: a strictly higher build whose version does not go
// back (semantic-version precedence, build metadata ignored).
std::expected<bool, std::string> is_newer_update(std::string_view update_version, std::uint64_t update_build,
                                                 std::string_view installed_version, std::uint64_t installed_build);

// The URL with each segment appended to its path, percent-encoded as a path
// segment ("/" and "%" included); "." and ".." segments are passed over.
url::Url extend_url_path(const url::Url& base, const std::vector<std::string>& segments);

// <origin>/download/v<version>/<artifact>, serialised.
std::string expected_download_location(const url::Url& origin, const Receipt& receipt);

// The package kinds a build can be marked with; only some have an update channel.
enum class PackageMarker { None, Deb, Rpm, AppImage, Msi, Nsis, App, Dmg };

// The installation's kind, or the no-channel text.
std::expected<PackageKind, std::string> installed_package_kind(PackageMarker marker);

}  // namespace corvane::updates
