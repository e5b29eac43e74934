/*
 * Holds the release rules apart from signatures. Semantic-version parsing and precedence back
 * `is_newer_update`, which needs a strictly higher build and a version that does not go back.
 * `extend_url_path` appends percent-encoded segments, and `expected_download_location` uses it to
 * build the only download address a receipt allows. The package marker maps to a package kind, or
 * to the no-channel error for kinds without an update channel.
 */
#include "updates/release_rules.hpp"

#include <charconv>
#include <compare>
#include <optional>

#include "updates/update_texts.hpp"
#include "url/percent_encode.hpp"

namespace corvane::updates {
namespace {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
};

bool is_numeric(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Rejects leading zeros ("01") and values that do not fit 64 bits, because `from_chars` then
// reports an error. A single "0" is accepted.
std::optional<std::uint64_t> number(std::string_view text) {
  if (!is_numeric(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Always returns at least one part: "" gives one empty part, and "1..2" gives "1", "", "2". The
// empty part then fails `valid_identifier` or `number`.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool valid_identifier(std::string_view text) {
  return !text.empty() &&
         text.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-") ==
             std::string_view::npos;
}

// Build metadata after the first '+' is checked and then dropped. The first '-' in what remains
// starts the pre-release, so "1.2.3-rc.1+abc" gives pre-release ["rc", "1"] and core 1, 2, 3, and
// "1.2.3-a-b" gives pre-release ["a-b"].
std::optional<SemanticVersion> parse_semver(std::string_view text) {
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (const auto part : split(text.substr(plus + 1), '.')) {
      if (!valid_identifier(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  SemanticVersion version;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (const auto part : split(text.substr(dash + 1), '.')) {
      // A numeric pre-release identifier must have no leading zero, so "1.0.0-01" is rejected.
      if (!valid_identifier(part) || (is_numeric(part) && !number(part))) return std::nullopt;
      version.pre_release.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = number(core[0]);
  const auto minor = number(core[1]);
  const auto patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

// Callers pass only identifiers accepted by `parse_semver`, so `number` succeeds for numeric ones.
// Numbers compare by value ("2" < "10"), numeric ranks below alphanumeric, and alphanumeric
// compares byte by byte.
std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = is_numeric(a);
  const bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) return *number(a) <=> *number(b);
  if (a_numeric) return std::strong_ordering::less;
  if (b_numeric) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b) {
  if (const auto c = a.major <=> b.major; c != 0) return c;
  if (const auto c = a.minor <=> b.minor; c != 0) return c;
  if (const auto c = a.patch <=> b.patch; c != 0) return c;
  // A version without a pre-release ranks above one with it.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // When the shared identifiers are equal, the longer list ranks higher, so "1.0.0-alpha" <
  // "1.0.0-alpha.1".
  for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
    if (const auto c = compare_identifiers(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  return a.pre_release.size() <=> b.pre_release.size();
}

// '/' and '%' go through the component set so that a segment stays a single path segment and a
// literal '%' is not read as an escape. Other bytes use the path set.
std::string encode_segment(std::string_view segment) {
  std::string out;
  for (const char c : segment) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '%') {
      url::append_percent_encoded(out, byte, url::EncodeSet::Component);
    } else {
      url::append_percent_encoded(out, byte, url::EncodeSet::Path);
    }
  }
  return out;
}

}  // namespace

std::expected<bool, std::string> is_newer_update(std::string_view update_version, std::uint64_t update_build,
                                                 std::string_view installed_version, std::uint64_t installed_build) {
  const auto update = parse_semver(update_version);
  if (!update) return std::unexpected(std::string(texts::kInvalidVersion));
  const auto installed = parse_semver(installed_version);
  if (!installed) return std::unexpected(std::string(texts::kInvalidInstalledVersion));
  // The build decides first. An equal or lower build is never newer. With build 41 over 40,
  // "1.2.0" over "1.2.0" is newer because the comparison is >= 0, while "1.1.0" over "1.2.0" is
  // not.
  if (installed_build >= update_build) return false;
  return compare(*update, *installed) >= 0;
}

url::Url extend_url_path(const url::Url& base, const std::vector<std::string>& segments) {
  // The query is removed so the segments land on the path; it is put back after them.
  url::Url without_query = base;
  without_query.set_query(std::nullopt);
  std::string text = without_query.serialize(true);
  // The '/' makes the first segment a new path segment instead of extending the last one; a base
  // already ending in '/' gets no second one.
  if (!text.ends_with('/')) text += '/';
  bool first = true;
  for (const auto& segment : segments) {
    if (segment == "." || segment == "..") continue;
    if (!first) text += '/';
    text += encode_segment(segment);
    first = false;
  }
  if (base.query()) text += "?" + *base.query();
  // If the joined text does not parse, the base comes back unchanged.
  auto extended = url::parse(text);
  return extended ? *extended : base;
}

std::string expected_download_location(const url::Url& origin, const Receipt& receipt) {
  // A receipt version of "1.2.3" becomes the segment "v1.2.3".
  return extend_url_path(origin, {"download", "v" + receipt.version, receipt.artifact}).serialize();
}

std::expected<PackageKind, std::string> installed_package_kind(PackageMarker marker) {
  switch (marker) {
    case PackageMarker::Deb: return PackageKind::Deb;
    case PackageMarker::AppImage: return PackageKind::AppImage;
    case PackageMarker::Nsis: return PackageKind::Nsis;
    case PackageMarker::App: return PackageKind::App;
    // Rpm, Msi, Dmg and None have no update channel and land here.
    default: return std::unexpected(std::string(texts::kNoChannel));
  }
}

}  // namespace corvane::updates
