/*
 * Serves files of the built web interface from the generated asset table. get_asset normalises a
 * request path and finds it by binary search, trying a chain of fallbacks when it is missing. It
 * then Brotli-decodes the stored bytes into a fresh buffer. asset_hashes joins the table's script
 * hashes with those listed for one page.
 */
#include "webui/asset_server.hpp"

#include <algorithm>

#include <brotli/decode.h>

#include "log/log.hpp"
#include "url/percent_encode.hpp"

namespace corvane::assets {
namespace {

// lower_bound depends on the entries being sorted by path, and it returns the first entry not less
// than the key, so a hit must still compare equal.
const AssetEntry* find_entry(const AssetTable& table, std::string_view path) {
  const auto it = std::lower_bound(table.entries.begin(), table.entries.end(), path,
                                   [](const AssetEntry& entry, std::string_view key) { return entry.path < key; });
  if (it == table.entries.end() || it->path != path) return nullptr;
  return &*it;
}

// The buffer is exactly the recorded size, so a stream that decodes longer fails and one that
// decodes shorter leaves decoded smaller; both are refused.
std::expected<std::vector<std::uint8_t>, std::string> decompress(const AssetEntry& entry) {
  std::vector<std::uint8_t> bytes(entry.size);
  std::size_t decoded = bytes.size();
  const auto result = BrotliDecoderDecompress(entry.stored.size(), entry.stored.data(), &decoded, bytes.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size) {
    return std::unexpected("asset " + std::string(entry.path) + " does not decompress to its stored size");
  }
  return bytes;
}

}  // namespace

std::expected<Asset, std::string> get_asset(std::string_view request_path, const AssetTable& table) {
  // Only one slash goes, so "docs/" becomes "docs" and can still reach "/docs/index.html" through
  // the fallbacks.
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = url::percent_decode(request_path);
  // A request for "" or "/" therefore ends up as "/index.html".
  if (path.empty()) path = "index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');

  const AssetEntry* entry = find_entry(table, path);
  // A fallback is tried only while nothing has been found; for example "/settings" tries
  // "/settings.html", then "/settings/index.html", then "/index.html".
  for (const std::string& fallback : {path + ".html", path + "/index.html", std::string("/index.html")}) {
    if (entry) break;
    log::debug(log::kTarget, "asset " + path + " not found, trying " + fallback);
    entry = find_entry(table, fallback);
  }
  if (!entry) return std::unexpected("asset not found: " + path);

  auto bytes = decompress(*entry);
  if (!bytes) return std::unexpected(bytes.error());
  return Asset{std::string(entry->path), std::string(entry->content_type), std::move(*bytes)};
}

std::vector<std::string> asset_hashes(std::string_view page, const AssetTable& table) {
  std::vector<std::string> hashes(table.script_hashes.begin(), table.script_hashes.end());
  for (const auto& list : table.page_hashes) {
    if (list.page == page) hashes.insert(hashes.end(), list.hashes.begin(), list.hashes.end());
  }
  return hashes;
}

}  // namespace corvane::assets
