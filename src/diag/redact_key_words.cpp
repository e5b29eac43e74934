// The key-word pass of the diagnostic report: the line redactor has no rule for
// "password=hunter2" or "Bearer s3cret", so this pass adds the word redactor's two
// key-word rules, and only those (its URL rule would turn a logger named "httpx"
// into a mark).
#include "diag/redact.hpp"
#include "diag/redact_internal.hpp"
#include "diag/unicode_class.hpp"
#include "text/utf8.hpp"

namespace corvane::diag {

std::string redact_key_words_line(std::string_view line) {
  constexpr std::string_view kRedacted = "«redacted»";
  const std::string valid = text::utf8_lossy(line);
  const std::string_view all = valid;
  std::string out;
  out.reserve(all.size());
  bool after_key_word = false;
  std::size_t pos = 0;
  while (pos < all.size()) {
    std::size_t core_end = all.size();
    std::size_t piece_end = all.size();
    for (std::size_t i = pos; i < all.size();) {
      const auto scalar = text::decode_utf8_at(all, i);
      if (is_whitespace(scalar.value)) {
        core_end = i;
        piece_end = i + scalar.length;
        break;
      }
      i += scalar.length;
    }
    const std::string_view core = all.substr(pos, core_end - pos);
    // An empty core (two whitespace characters in a row) leaves the flag as it is.
    if (!core.empty()) {
      const bool secret = after_key_word || has_secret_marker(to_lower_full(core));
      out.append(secret ? kRedacted : core);
      after_key_word = is_key_word(core);
    }
    out.append(all.substr(core_end, piece_end - core_end));
    pos = piece_end;
  }
  return out;
}

}  // namespace corvane::diag
