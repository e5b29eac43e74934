// Reading runtime-seal.json. Only called once the seal's bytes matched the digest
// built into the program, so its faults are build faults; every one is reported
// with the same sentence.
#include <limits>
#include <optional>

#include "core/runtime/runtime_trust.hpp"
#include "json/strict_json.hpp"

namespace corvane::core {
namespace {

using json::Node;

constexpr std::string_view kInvalidManifest = "Invalid bundled runtime manifest.";

// An unsigned 32-bit integer written without fraction or exponent.
std::optional<std::uint32_t> read_version(const Node& node) {
  const auto* value = std::get_if<std::uint64_t>(&node.value);
  if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<SealEntry> make_entry(const std::string& kind, const std::string& value) {
  if (kind == "file") return SealFile{value};
  if (kind == "symlink") return SealSymlink{value};
  return std::nullopt;
}

// {"kind": "file", "sha256": ...}, {"kind": "symlink", "target": ...} or [kind, value];
// every key exactly once and no other key.
std::optional<SealEntry> read_entry(const Node& node) {
  if (const auto* items = node.items()) {
    if (items->size() != 2 || !(*items)[0].is_string() || !(*items)[1].is_string()) return std::nullopt;
    return make_entry(*(*items)[0].string(), *(*items)[1].string());
  }
  const auto* members = node.members();
  if (!members) return std::nullopt;
  const std::string* kind = nullptr;
  for (const auto& member : *members) {
    if (member.key != "kind") continue;
    if (kind || !member.value.is_string()) return std::nullopt;
    kind = member.value.string();
  }
  if (!kind) return std::nullopt;
  const std::string_view field = *kind == "file" ? "sha256" : *kind == "symlink" ? "target" : "";
  if (field.empty()) return std::nullopt;
  const std::string* value = nullptr;
  for (const auto& member : *members) {
    if (member.key == "kind") continue;
    if (member.key != field || value || !member.value.is_string()) return std::nullopt;
    value = member.value.string();
  }
  if (!value) return std::nullopt;
  return make_entry(*kind, *value);
}

// Of a path given twice the last entry is kept.
std::optional<std::map<std::string, SealEntry>> read_files(const Node& node) {
  const auto* members = node.members();
  if (!members) return std::nullopt;
  std::map<std::string, SealEntry> files;
  for (const auto& member : *members) {
    auto entry = read_entry(member.value);
    if (!entry) return std::nullopt;
    files.insert_or_assign(member.key, std::move(*entry));
  }
  return files;
}

std::optional<Seal> read_seal(const Node& root) {
  const Node* version = nullptr;
  const Node* files = nullptr;
  if (const auto* items = root.items()) {
    if (items->size() != 2) return std::nullopt;
    version = &(*items)[0];
    files = &(*items)[1];
  } else if (const auto* members = root.members()) {
    for (const auto& member : *members) {
      const Node** slot = member.key == "version" ? &version : member.key == "files" ? &files : nullptr;
      if (!slot) continue;
      if (*slot) return std::nullopt;
      *slot = &member.value;
    }
    if (!version || !files) return std::nullopt;
  } else {
    return std::nullopt;
  }
  const auto version_number = read_version(*version);
  auto file_map = read_files(*files);
  if (!version_number || !file_map) return std::nullopt;
  return Seal{*version_number, std::move(*file_map)};
}

}  // namespace

std::expected<Seal, std::string> parse_seal(std::string_view bytes) {
  const auto root = json::parse_strict(bytes);
  if (!root) return std::unexpected(std::string(kInvalidManifest));
  auto seal = read_seal(*root);
  if (!seal) return std::unexpected(std::string(kInvalidManifest));
  return std::move(*seal);
}

}  // namespace corvane::core
