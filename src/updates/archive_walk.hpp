#pragma once
// The walk over an update that comes as a gzip-compressed tar archive (kinds
// "appimage" and "app"): every path must stay inside the archive, the payload must
// be what the kind expects, and links must not climb out of the app. It runs only
// after the signature and the digest passed, so the archive is the vendor's.
#include <expected>
#include <string>
#include <string_view>

namespace corvane::updates {

enum class ArchiveKind { AppImage, App };

// Whether the package test holds, or one of the archive's own refusals.
std::expected<bool, std::string> walk_update_archive(std::string_view bytes, ArchiveKind kind);

}  // namespace corvane::updates
