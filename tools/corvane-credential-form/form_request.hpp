#pragma once
// The request the host writes to the credential window and the answer the
// window writes back, both compact JSON.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::form {

// The request is a few short labels; anything longer is not the host's.
inline constexpr std::size_t kMaxRequestBytes = 65536;

struct FormField {
  std::string key;
  std::string label;
  bool required = false;
};

struct FormRequest {
  std::string title;
  std::vector<FormField> fields;
};

// {"fields":[{"key","label","required"},...],"title"}: one to ten fields with
// distinct non-empty keys. Other members are ignored.
std::expected<FormRequest, std::string> parse_form_request(std::string_view text);

// The compact JSON object of every field's key and its value, in field order.
std::string form_answer(const std::vector<FormField>& fields, const std::vector<std::string>& values);

// The answer of a cancelled window.
inline constexpr std::string_view kCancelledAnswer = "null";

}  // namespace corvane::form
