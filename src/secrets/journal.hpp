#pragma once
// The transaction journal: compact JSON, one object of the staged keys in
// ascending byte order, each with its previous value or null when it had none.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::secrets {

using JournalEntries = std::map<std::string, std::optional<std::string>>;

inline constexpr std::string_view kStageFailedText = "Cannot stage credential changes.";

// The journal text, or the staging failure text.
std::expected<std::string, std::string> serialise_journal(const JournalEntries& previous);

// The previous values a journal records, or nothing when it must be refused:
// not exactly one JSON object (white space around it allowed; a byte-order
// mark, trailing text or any other value refused), a member that is neither a
// string nor null, no member at all, or the journal's own key as a member.
// Of a repeated member the last value counts.
std::optional<JournalEntries> parse_journal(std::string_view text);

}  // namespace corvane::secrets
