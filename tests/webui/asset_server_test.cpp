// Serving the embedded web interface: fallbacks, decoding, byte identity with the
// packed folder, and the two policies at the head of the page.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>

#include "webui/asset_server.hpp"

namespace corvane::assets {
namespace {

namespace fs = std::filesystem;

// Reads a whole file as bytes; a file that cannot be opened yields an empty string rather than an
// error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string as_text(const Asset& asset) { return {asset.bytes.begin(), asset.bytes.end()}; }

// Builds a CSP source expression from a script's SHA-256. The 32-byte digest base64-encodes to 44
// characters plus a terminator, which fits the zeroed 64-byte buffer, giving 'sha256- followed by
// 44 characters and a closing quote.
std::string script_hash(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char encoded[64] = {};
  EVP_EncodeBlock(encoded, digest, sizeof digest);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded)) + "'";
}

// Collects each policy tag's content in document order; a tag only matches with exactly these
// attributes in exactly this order and spelling.
std::vector<std::string> policy_metas(const std::string& html) {
  std::vector<std::string> policies;
  const std::regex meta(R"re(<meta http-equiv="Content-Security-Policy" content="([^"]*)">)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), meta); it != std::sregex_iterator(); ++it) {
    policies.push_back((*it)[1]);
  }
  return policies;
}

// The first embedded file under /assets/ with the given extension: the cases
// hold for whichever interface build was packed.
std::string packed_asset_with_extension(std::string_view extension) {
  for (const auto& entry : embedded_asset_table().entries) {
    if (entry.path.starts_with("/assets/") && entry.path.ends_with(extension)) return std::string(entry.path);
  }
  // An empty path tells the caller that no such file was packed.
  return {};
}

TEST(GetAsset, ResolvesPathsByTheFallbacks) {
  const auto script = packed_asset_with_extension(".js");
  const auto style = packed_asset_with_extension(".css");
  ASSERT_FALSE(script.empty());
  ASSERT_FALSE(style.empty());
  // Example: for /assets/app.js this builds /assets/app%2Ejs, which must decode back to the
  // script.
  const auto dot = script.rfind('.');
  const auto encoded_dot = script.substr(0, dot) + "%2E" + script.substr(dot + 1);
  const auto encoded_letter = "/%61" + style.substr(2);  // "/assets/..." with its "a" percent-encoded
  struct Case {
    std::string request;
    std::string served;
  };
  // Expected outcomes: the empty and root paths, /index, the unknown /assets/x.js, a bad trailing
  // escape and a path with a ../ segment all end at /index.html. A trailing slash, a missing
  // leading slash or a percent-encoded character still reach the real file.
  for (const auto& c : std::vector<Case>{{"/", "/index.html"},
                                         {"", "/index.html"},
                                         {"/index.html", "/index.html"},
                                         {"/index", "/index.html"},
                                         {"/assets/x.js", "/index.html"},
                                         {script + "/", script},
                                         {encoded_dot, script},
                                         {encoded_letter, style},
                                         {style.substr(1), style},
                                         {"/logo.png%", "/index.html"},
                                         {"/../index.html", "/index.html"}}) {
    const auto asset = get_asset(c.request);
    ASSERT_TRUE(asset.has_value()) << c.request;
    EXPECT_EQ(asset->path, c.served) << c.request;
  }
}

TEST(GetAsset, ServesEveryPackedFileAsItWasBuilt) {
  // CORVANE_UI_DIST_DIR is a macro naming the folder that was packed.
  const fs::path dist = CORVANE_UI_DIST_DIR;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Paths are made relative, given forward slashes and prefixed with "/", so dist/assets/a.js
    // becomes /assets/a.js on every platform.
    const auto path = "/" + fs::relative(entry.path(), dist).generic_string();
    const auto asset = get_asset(path);
    ASSERT_TRUE(asset.has_value()) << path;
    ASSERT_EQ(asset->path, path) << "every built file is embedded";
    // Only index.html is exempt from the byte comparison; its policy tags are checked against the
    // contract in a later test.
    if (path != "/index.html") EXPECT_EQ(as_text(*asset), read_file(entry.path())) << path;
  }
  // Every file was found under its own path, so equal counts mean the table holds nothing beyond
  // the built files.
  EXPECT_EQ(files, embedded_asset_table().entries.size());
}

TEST(GetAsset, ChoosesContentTypesByExtension) {
  for (const auto& entry : embedded_asset_table().entries) {
    const auto asset = get_asset(entry.path);
    ASSERT_TRUE(asset.has_value());
    const auto ext = fs::path(std::string(entry.path)).extension().string();
    // Extensions outside these four are not checked.
    if (ext == ".html") EXPECT_EQ(asset->content_type, "text/html");
    if (ext == ".js") EXPECT_EQ(asset->content_type, "text/javascript");
    if (ext == ".css") EXPECT_EQ(asset->content_type, "text/css");
    if (ext == ".png") EXPECT_EQ(asset->content_type, "image/png");
  }
}

TEST(GetAsset, PagePoliciesComeFirstAndListEveryScriptHash) {
  const auto page = get_asset("/");
  ASSERT_TRUE(page.has_value());
  const auto html = as_text(*page);
  // CORVANE_CSP_CONTRACT names a JSON file whose page_policy and host_policy give the two expected
  // policies.
  const auto contract = nlohmann::json::parse(read_file(CORVANE_CSP_CONTRACT));

  std::vector<std::string> hashes;
  for (const auto& entry : embedded_asset_table().entries) {
    if (entry.content_type != "text/javascript") continue;
    const auto script = get_asset(entry.path);
    ASSERT_TRUE(script.has_value());
    hashes.push_back(script_hash(as_text(*script)));
  }
  ASSERT_FALSE(hashes.empty());
  // Hashes are collected in table order, so asset_hashes must list them in that same order.
  EXPECT_EQ(asset_hashes("/index.html"), hashes) << "one hash per script, and the page adds none";

  std::string host = contract.at("host_policy").get<std::string>();
  std::string with_hashes = "script-src 'self'";
  for (const auto& hash : hashes) with_hashes += " " + hash;
  // The contract's host policy holds a bare script-src 'self', and the expected policy appends
  // every script hash after it. If that text were absent, find would return npos and replace would
  // throw.
  host.replace(host.find("script-src 'self'"), std::string("script-src 'self'").size(), with_hashes);

  const auto metas = policy_metas(html);
  // There must be exactly two policy tags: the first equals page_policy unchanged, the second
  // equals the host policy with the hashes added, and both must forbid all connections.
  ASSERT_EQ(metas.size(), 2u);
  EXPECT_EQ(metas[0], contract.at("page_policy").get<std::string>());
  EXPECT_EQ(metas[1], host);
  for (const auto& policy : metas) EXPECT_NE(policy.find("connect-src 'none'"), std::string::npos);

  // 6 is the length of "<head>", so the first policy tag must start directly after it with nothing
  // in between.
  const auto head_end = html.find("<head>") + 6;
  EXPECT_EQ(html.find("<meta http-equiv=\"Content-Security-Policy\""), head_end) << "before any script or link";
  // The last mention of a policy must come before the first script tag, so no policy appears after
  // any script.
  EXPECT_LT(html.rfind("Content-Security-Policy"), html.find("<script"));
}

TEST(GetAsset, FailsWhenAStreamIsCorrupt) {
  static constexpr std::uint8_t kGarbage[] = {1, 2, 3, 4, 5};
  // An entry whose stored bytes cannot be decoded makes get_asset return nothing rather than serve
  // them.
  static constexpr AssetEntry kEntries[] = {{"/index.html", "text/html", 10, kGarbage, ""}};
  const AssetTable table{kEntries, {}, {}};
  EXPECT_FALSE(get_asset("/", table).has_value());
  const AssetTable empty{};
  // With no entries at all, even the fallback to the page has nothing to serve.
  EXPECT_FALSE(get_asset("/", empty).has_value());
}

}  // namespace
}  // namespace corvane::assets
