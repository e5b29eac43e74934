#pragma once
// The signed acceptance receipt that binds a release to a platform, a package
// kind, a version, a download location and its bytes.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvane::updates {

enum class PackageKind { App, Nsis, Deb, AppImage };

std::string_view package_kind_name(PackageKind kind);
std::optional<PackageKind> package_kind_from_name(std::string_view name);

struct Receipt {
  std::uint8_t schema = 0;
  std::string version;
  std::uint64_t build = 0;
  std::string platform;
  PackageKind package = PackageKind::Deb;
  std::string artifact;
  std::string sha256;
  std::uint64_t bytes = 0;
  std::string source_commit;
  bool accepted = false;
  std::string acceptance_receipt_sha256;
  bool beta = false;
};

// The most bytes a receipt text may have, and the largest artifact it may describe.
inline constexpr std::size_t kReceiptTextLimit = 16384;
inline constexpr std::uint64_t kLargestArtifact = 2147483648ULL;

// Reads a receipt text: an object with the twelve keys (others ignored, none
// repeated, "beta" optional) or an array of the values in order (11 or 12). Integers
// must be written as integers and fit their field. Nothing may follow the value.
std::expected<Receipt, std::string> parse_receipt(std::string_view text);

// Checks the receipt's signature with the key and its acceptance rules. The
// release's platform, package and version are for the caller to compare.
std::expected<Receipt, std::string> verify_acceptance_receipt(const nlohmann::json& release, std::string_view key_text);

}  // namespace corvane::updates
