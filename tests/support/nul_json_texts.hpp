#pragma once
// A readable JSON document with a NUL byte put where a reader that stops at the
// first NUL would still read it: after the value (with and without bytes
// following), before it, and inside it. Every reader of a file or of another
// process's text must refuse each of them.
#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

struct NulText {
  std::string where;
  std::string text;
};

inline std::vector<NulText> nul_json_texts(std::string_view readable) {
  const std::string document(readable);
  const std::string nul(1, '\0');
  const auto into_first_string = document.find('"') + 1;
  return {
      {"after the value", document + nul},
      {"after the value, then more bytes", document + nul + "garbage"},
      {"after the value, then another value", document + nul + document},
      {"after the value and white space", document + " \n" + nul},
      {"before the value", nul + document},
      {"inside the value", document.substr(0, 1) + nul + document.substr(1)},
      {"inside a string", document.substr(0, into_first_string) + nul + document.substr(into_first_string)},
  };
}

}  // namespace corvane::test
