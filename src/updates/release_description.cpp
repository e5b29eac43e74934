/*
 * Reads the update service's release description in two passes. A bounded parse limits depth and
 * yields the values used here. A strict parse of the same text only rejects a top-level key
 * written twice. The result has the version, url and signature strings and optional notes, and
 * keeps the whole object as `raw` for the later receipt check.
 */
#include "updates/release_description.hpp"

#include <set>

#include "json/bounded_json.hpp"
#include "json/strict_json.hpp"

namespace corvane::updates {

std::optional<Release> read_release_description(std::string_view text) {
  // The depth bound first: the strict reader keeps every member and is for bounded texts.
  auto value = json::parse_bounded(text);
  if (!value || !value->is_object()) return std::nullopt;
  const auto strict = json::parse_strict(text);
  if (!strict || !strict->members()) return std::nullopt;
  std::set<std::string_view> seen;
  // The strict reader lists each occurrence of a key, so a repeated key fails the insert here.
  for (const auto& member : *strict->members()) {
    if (!seen.insert(member.key).second) return std::nullopt;
  }
  auto text_of = [&](const char* key) -> const std::string* {
    const auto found = value->find(key);
    return found != value->end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
  };
  const std::string* version = text_of("version");
  const std::string* url = text_of("url");
  const std::string* signature = text_of("signature");
  if (!version || !url || !signature) return std::nullopt;
  Release release{*version, std::nullopt, *url, *signature, nlohmann::json()};
  // A null "notes" counts as absent; any other non-string value rejects the whole description.
  if (const auto notes = value->find("notes"); notes != value->end() && !notes->is_null()) {
    if (!notes->is_string()) return std::nullopt;
    release.notes = notes->get<std::string>();
  }
  // The three pointers into `value` were copied into `release` above, so moving the object here
  // leaves nothing dangling.
  release.raw = std::move(*value);
  return release;
}

}  // namespace corvane::updates
