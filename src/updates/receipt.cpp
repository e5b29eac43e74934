/*
 * Reads and checks the signed acceptance receipt that a release carries. verify_acceptance_receipt
 * takes the receipt text and its signature from the release object and verifies the signature over
 * the exact text before parsing it. The text may be an array whose items follow kKeys by position,
 * or an object keyed by those names. set_field maps an index in kKeys to a Receipt field and its
 * type, so kKeys and its switch must keep the same order. The parsed receipt must then pass the
 * acceptance rules.
 */
#include "updates/receipt.hpp"

#include <array>
#include <limits>
#include <set>
#include <variant>

#include "json/strict_json.hpp"
#include "updates/minisign.hpp"
#include "updates/update_texts.hpp"

namespace corvane::updates {
namespace {

// The field names in set_field's index order. "beta" is last so that it alone may be left out.
constexpr std::array<std::string_view, 12> kKeys = {
    "schema",   "version", "build",    "platform",      "package", "artifact", "sha256",
    "bytes",    "source_commit", "accepted", "acceptance_receipt_sha256", "beta"};

// Only an unsigned integer node within the limit passes. Any other kind of value, such as a string
// or a bool, gives nullopt.
std::optional<std::uint64_t> unsigned_value(const json::Node& node, std::uint64_t largest) {
  const auto* value = std::get_if<std::uint64_t>(&node.value);
  if (!value || *value > largest) return std::nullopt;
  return *value;
}

std::optional<bool> bool_value(const json::Node& node) {
  const auto* value = std::get_if<bool>(&node.value);
  if (!value) return std::nullopt;
  return *value;
}

// Fills field `index` of the receipt from the node; false when its type or range is wrong.
bool set_field(Receipt& receipt, std::size_t index, const json::Node& node) {
  const std::string* text = node.string();
  switch (index) {
    case 0: {
      // The schema must fit in eight bits, so 300 is refused rather than cut.
      const auto schema = unsigned_value(node, std::numeric_limits<std::uint8_t>::max());
      if (!schema) return false;
      receipt.schema = static_cast<std::uint8_t>(*schema);
      return true;
    }
    case 1: if (!text) return false; receipt.version = *text; return true;
    case 2: {
      const auto build = unsigned_value(node, std::numeric_limits<std::uint64_t>::max());
      if (!build) return false;
      receipt.build = *build;
      return true;
    }
    case 3: if (!text) return false; receipt.platform = *text; return true;
    case 4: {
      // Only the four kind names, spelled exactly as package_kind_name spells them, are taken.
      const auto kind = text ? package_kind_from_name(*text) : std::nullopt;
      if (!kind) return false;
      receipt.package = *kind;
      return true;
    }
    case 5: if (!text) return false; receipt.artifact = *text; return true;
    case 6: if (!text) return false; receipt.sha256 = *text; return true;
    case 7: {
      const auto bytes = unsigned_value(node, std::numeric_limits<std::uint64_t>::max());
      if (!bytes) return false;
      receipt.bytes = *bytes;
      return true;
    }
    case 8: if (!text) return false; receipt.source_commit = *text; return true;
    case 9: {
      const auto accepted = bool_value(node);
      if (!accepted) return false;
      receipt.accepted = *accepted;
      return true;
    }
    case 10: if (!text) return false; receipt.acceptance_receipt_sha256 = *text; return true;
    case 11: {
      const auto beta = bool_value(node);
      if (!beta) return false;
      receipt.beta = *beta;
      return true;
    }
    // An index past "beta" refuses, but the array length check keeps that from happening.
    default: return false;
  }
}

// Either case of hex digit passes, and the length must be exact, for example 64 for a SHA-256.
bool is_hex(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool passes_acceptance(const Receipt& receipt) {
  // A beta receipt passes without being accepted. Every receipt needs schema 1, a non-zero build
  // and between 1 and kLargestArtifact bytes. It also needs a bare artifact name with no slash,
  // backslash or line break.
  return receipt.schema == 1 && (receipt.accepted || receipt.beta) && receipt.build != 0 && receipt.bytes >= 1 &&
         receipt.bytes <= kLargestArtifact && is_hex(receipt.sha256, 64) &&
         is_hex(receipt.acceptance_receipt_sha256, 64) && is_hex(receipt.source_commit, 40) &&
         !receipt.artifact.empty() && receipt.artifact.find_first_of("/\\\r\n") == std::string::npos;
}

}  // namespace

std::string_view package_kind_name(PackageKind kind) {
  switch (kind) {
    case PackageKind::App: return "app";
    case PackageKind::Nsis: return "nsis";
    case PackageKind::Deb: return "deb";
    case PackageKind::AppImage: return "appimage";
  }
  // Reached only for a value outside the four kinds.
  return "";
}

std::optional<PackageKind> package_kind_from_name(std::string_view name) {
  // A name matches only exactly, so any difference in case or spacing gives nullopt.
  for (const auto kind : {PackageKind::App, PackageKind::Nsis, PackageKind::Deb, PackageKind::AppImage}) {
    if (package_kind_name(kind) == name) return kind;
  }
  return std::nullopt;
}

std::expected<Receipt, std::string> parse_receipt(std::string_view text) {
  const auto refused = std::unexpected(std::string(texts::kInvalidReceipt));
  if (text.starts_with("\xEF\xBB\xBF")) return refused;  // the JSON reader would skip a byte-order mark
  const auto root = json::parse_strict(text);
  if (!root) return refused;
  Receipt receipt;
  if (const auto* items = root->items()) {
    // The array form is positional: 11 items leave beta out, and 12 include it.
    if (items->size() != 11 && items->size() != 12) return refused;
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (!set_field(receipt, i, (*items)[i])) return refused;
    }
    return receipt;
  }
  const auto* members = root->members();
  if (!members) return refused;
  std::set<std::string_view> seen;
  // A key outside kKeys is recorded and otherwise ignored, but it still counts for the duplicate
  // check.
  for (const auto& member : *members) {
    if (!seen.insert(member.key).second) return refused;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (kKeys[i] == member.key && !set_field(receipt, i, member.value)) return refused;
    }
  }
  // Every key except the last, "beta", must be present.
  for (std::size_t i = 0; i + 1 < kKeys.size(); ++i) {
    if (!seen.contains(kKeys[i])) return refused;
  }
  return receipt;
}

std::expected<Receipt, std::string> verify_acceptance_receipt(const nlohmann::json& release,
                                                              std::string_view key_text) {
  // find is only called on an object.
  const auto receipt_member = release.is_object() ? release.find("receipt") : release.end();
  if (!release.is_object() || receipt_member == release.end() || !receipt_member->is_string() ||
      receipt_member->get_ref<const std::string&>().size() > kReceiptTextLimit) {
    return std::unexpected(std::string(texts::kNoReceipt));
  }
  const auto signature_member = release.find("receipt_signature");
  if (signature_member == release.end() || !signature_member->is_string()) {
    return std::unexpected(std::string(texts::kNoReceiptSignature));
  }
  const std::string& receipt_text = receipt_member->get_ref<const std::string&>();
  // The signature covers the receipt's exact text, so it is checked before the text is parsed.
  if (auto verified = verify_minisign(receipt_text, signature_member->get_ref<const std::string&>(), key_text);
      !verified) {
    return std::unexpected(verified.error());
  }
  auto receipt = parse_receipt(receipt_text);
  if (!receipt) return receipt;
  // A receipt that verifies and parses can still be refused by the acceptance rules.
  if (!passes_acceptance(*receipt)) return std::unexpected(std::string(texts::kNotAccepted));
  return receipt;
}

}  // namespace corvane::updates
