#include "url/idna.hpp"

#include <idn2.h>

#include <memory>

#include "text/utf8.hpp"

namespace corvane::url {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool has_punycode_label(std::string_view lower_domain) {
  std::size_t start = 0;
  while (start <= lower_domain.size()) {
    if (lower_domain.substr(start, 4) == "xn--") return true;
    const std::size_t dot = lower_domain.find('.', start);
    if (dot == std::string_view::npos) return false;
    start = dot + 1;
  }
  return false;
}

std::optional<std::string> idn2_lookup(const std::string& domain) {
  // libidn2 reads a C string: a NUL (from "%00") would cut the domain short and let
  // the rest of the host vanish unchecked.
  if (domain.find('\0') != std::string::npos) return std::nullopt;
  char* output = nullptr;
  const int rc = idn2_to_ascii_8z(domain.c_str(), &output, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  const std::unique_ptr<char, decltype(&idn2_free)> owned(output, &idn2_free);
  if (rc != IDN2_OK || output == nullptr) return std::nullopt;
  return std::string(output);
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  if (corvane::text::is_ascii(domain)) {
    std::string lower(domain);
    for (char& c : lower) c = ascii_lower(c);
    if (!has_punycode_label(lower)) return lower;
    return idn2_lookup(lower);
  }
  return idn2_lookup(std::string(domain));
}

}  // namespace corvane::url
