#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace corvane::assets {

// One file of the built web interface, stored as a Brotli stream.
struct AssetEntry {
  std::string_view path;          // with its leading "/"
  std::string_view content_type;  // chosen by extension when the interface was packed
  std::size_t size;               // decompressed size in bytes
  std::span<const std::uint8_t> stored;
  std::string_view sha256_hex;    // of the decompressed bytes
};

struct PageHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

// Generated at build time; entries are sorted by path.
struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const std::string_view> script_hashes;  // "'sha256-<base64>'", one per script, in entry order
  std::span<const PageHashes> page_hashes;
};

const AssetTable& embedded_asset_table();

}  // namespace corvane::assets
