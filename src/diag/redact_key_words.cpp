// The key-word pass of the diagnostic report: the line redactor has no rule for
// "password=hunter2" or "Bearer s3cret", so this pass adds the word redactor's two
// key-word rules, and only those (its URL rule would turn a logger named "httpx"
// into a mark).
#include "diag/redact.hpp"
#include "diag/redact_internal.hpp"
#include "diag/unicode_class.hpp"
#include "text/utf8.hpp"

namespace corvane::diag {
namespace {

constexpr std::string_view kRedacted = "«redacted»";

std::string_view marked_or_kept(std::string_view word) {
  return has_secret_marker(to_lower_full(word)) ? kRedacted : word;
}

}  // namespace

std::string redact_key_words_line(std::string_view line) {
  return redact_words(text::utf8_lossy(line), kRedacted, marked_or_kept);
}

}  // namespace corvane::diag
