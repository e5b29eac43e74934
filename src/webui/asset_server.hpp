#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "webui/asset_table.hpp"

namespace corvane::assets {

struct Asset {
  std::string path;  // the table path that answered, after the fallbacks
  std::string content_type;
  std::vector<std::uint8_t> bytes;
};

// Answers a request path (without query or fragment, possibly percent-encoded)
// from the table: one trailing "/" is stripped, the path is percent-decoded, and
// a path the table lacks falls back to path + ".html", path + "/index.html" and
// finally "/index.html". Every call decompresses anew; nothing is cached.
std::expected<Asset, std::string> get_asset(std::string_view request_path,
                                            const AssetTable& table = embedded_asset_table());

// The script hashes followed by the page's own list.
std::vector<std::string> asset_hashes(std::string_view page, const AssetTable& table = embedded_asset_table());

}  // namespace corvane::assets
