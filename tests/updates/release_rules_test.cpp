/*
 * Pins the pure rules of the update check. It covers when an offered version and build count as
 * newer, how a URL path grows one escaped segment at a time into the expected download location,
 * and which package markers have an update channel.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updates/release_rules.hpp"
#include "updates/update_texts.hpp"

namespace corvane::updates {
namespace {

TEST(ReleaseRules, NewerMeansAHigherBuildWhoseVersionDoesNotGoBack) {
  // A release is newer only when its build rises and its version does not fall under
  // semantic-versioning precedence. Prereleases rank below their release, numeric identifiers
  // compare as numbers (rc.11 above rc.2), and build metadata after "+" is ignored, so
  // 0.2.18+build.7 ties with 0.2.18 and the higher build decides. Bad offered and bad installed
  // versions give different texts. The last row shows the version is checked even when the lower
  // build alone would refuse.
  struct Case {
    const char* update_version;
    std::uint64_t update_build;
    const char* installed_version;
    std::uint64_t installed_build;
    std::expected<bool, std::string> expected;
  } cases[] = {
      {"0.2.19", 20, "0.2.18", 20, false},  // same build, higher version
      {"0.2.18", 21, "0.2.18", 20, true},   // same version, higher build
      {"0.2.17", 21, "0.2.18", 20, false},  // higher build, lower version
      {"0.2.19", 19, "0.2.18", 20, false},
      {"1.0.0-rc.1", 21, "1.0.0", 20, false},
      {"1.0.0", 21, "1.0.0-rc.1", 20, true},
      {"1.0.0-rc.11", 21, "1.0.0-rc.2", 20, true},
      {"1.0.0-rc.2", 21, "1.0.0-rc.11", 20, false},
      {"1.0.0-alpha", 21, "1.0.0-1", 20, true},  // alphanumeric ranks above numeric
      {"0.2.18+build.7", 21, "0.2.18", 20, true},
      {"0.10.0", 21, "0.9.9", 20, true},
      {"0.2", 21, "0.2.18", 20, std::unexpected(std::string(texts::kInvalidVersion))},
      {"01.2.3", 21, "0.2.18", 20, std::unexpected(std::string(texts::kInvalidVersion))},
      {"1.2.3-", 21, "0.2.18", 20, std::unexpected(std::string(texts::kInvalidVersion))},
      {"1.2.3-01", 21, "0.2.18", 20, std::unexpected(std::string(texts::kInvalidVersion))},
      {"v1.2.3", 21, "0.2.18", 20, std::unexpected(std::string(texts::kInvalidVersion))},
      {"1.2.3", 21, "x", 20, std::unexpected(std::string(texts::kInvalidInstalledVersion))},
      {"0.2", 19, "0.2.18", 20, std::unexpected(std::string(texts::kInvalidVersion))},  // versions before builds
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_newer_update(c.update_version, c.update_build, c.installed_version, c.installed_build), c.expected)
        << c.update_version << " " << c.update_build << " vs " << c.installed_version << " " << c.installed_build;
  }
}

TEST(ReleaseRules, ExtendsAPathSegmentBySegment) {
  const auto base = url::parse("https://updates.corvane.test:8443");
  ASSERT_TRUE(base);
  // "." and ".." are dropped, not applied: download/./../x still keeps download. Every other
  // segment is percent-encoded whole, including '/', '?', '#', '%' and UTF-8 bytes, so "%2e%2e"
  // becomes "%252e%252e" and cannot act as a parent step.
  struct Case {
    std::vector<std::string> segments;
    const char* expected;
  } cases[] = {
      {{"download", "v0.2.19", "corvane_0.2.19_amd64.deb"},
       "https://updates.corvane.test:8443/download/v0.2.19/corvane_0.2.19_amd64.deb"},
      {{"download", ".", "..", "x"}, "https://updates.corvane.test:8443/download/x"},
      {{"a b", "c/d", "e%2e", "?#"}, "https://updates.corvane.test:8443/a%20b/c%2Fd/e%252e/%3F%23"},
      {{"%2e%2e", "x"}, "https://updates.corvane.test:8443/%252e%252e/x"},
      {{"ünï"}, "https://updates.corvane.test:8443/%C3%BCn%C3%AF"},
  };
  for (const auto& c : cases) EXPECT_EQ(extend_url_path(*base, c.segments).serialize(), c.expected);
  const auto with_path = url::parse("https://h.test/base/");
  ASSERT_TRUE(with_path);
  // A base path that ends in a slash gains the segment with no empty segment between them.
  EXPECT_EQ(extend_url_path(*with_path, {"x"}).serialize(), "https://h.test/base/x");
}

TEST(ReleaseRules, TheDownloadLocationJoinsOriginVersionAndArtifact) {
  Receipt receipt;
  receipt.version = "0.2.19";
  receipt.artifact = "corvane_0.2.19_amd64.deb";
  // The upper-case host comes back lower-case, and the version sits behind a "v" inside the
  // download path.
  EXPECT_EQ(expected_download_location(*url::parse("https://UPDATES.corvane.test"), receipt),
            "https://updates.corvane.test/download/v0.2.19/corvane_0.2.19_amd64.deb");
}

TEST(ReleaseRules, OnlyPackagedBuildsHaveAnUpdateChannel) {
  const std::unexpected no_channel(std::string(texts::kNoChannel));
  // Only the deb, AppImage, NSIS and app markers map to a package kind. RPM, MSI, DMG and no
  // marker all give kNoChannel.
  const std::pair<PackageMarker, std::expected<PackageKind, std::string>> cases[] = {
      {PackageMarker::Deb, PackageKind::Deb},   {PackageMarker::AppImage, PackageKind::AppImage},
      {PackageMarker::Nsis, PackageKind::Nsis}, {PackageMarker::App, PackageKind::App},
      {PackageMarker::Rpm, no_channel},         {PackageMarker::Msi, no_channel},
      {PackageMarker::Dmg, no_channel},         {PackageMarker::None, no_channel},
  };
  for (const auto& [marker, expected] : cases) EXPECT_EQ(installed_package_kind(marker), expected);
}

}  // namespace
}  // namespace corvane::updates
