#include "secrets/journal.hpp"

#include <nlohmann/json.hpp>

#include "json/bounded_json.hpp"
#include "secrets/vault.hpp"

namespace corvane::secrets {

std::expected<std::string, std::string> serialise_journal(const JournalEntries& previous) {
  try {
    nlohmann::json journal = nlohmann::json::object();
    for (const auto& [key, value] : previous) {
      journal[key] = value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    }
    return journal.dump();
  } catch (const nlohmann::json::exception&) {
    return std::unexpected(std::string(kStageFailedText));
  }
}

std::optional<JournalEntries> parse_journal(std::string_view text) {
  // The JSON reader would skip a byte-order mark silently; it is not white space.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // A journal torn by a crash may end in NUL bytes, or hold them anywhere: the
  // bounded reader refuses them, where the library's own would stop reading there.
  const auto parsed = json::parse_bounded(text);
  if (!parsed) return std::nullopt;
  const auto& journal = *parsed;
  if (!journal.is_object() || journal.empty()) return std::nullopt;
  JournalEntries entries;
  for (const auto& [key, value] : journal.items()) {
    if (key == kJournalKey) return std::nullopt;
    if (value.is_string()) {
      entries[key] = value.get<std::string>();
    } else if (value.is_null()) {
      entries[key] = std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return entries;
}

}  // namespace corvane::secrets
