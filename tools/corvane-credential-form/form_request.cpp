/*
 * Checks a credential form request given as JSON text, and turns the typed values back into a JSON
 * answer. parse_form_request checks size, nesting, shape, the field count and key uniqueness, and
 * returns the first problem as text. form_answer pairs each field's key with its value in field
 * order.
 */
#include "form_request.hpp"

#include <set>

#include <nlohmann/json.hpp>

#include "json/bounded_json.hpp"

namespace corvane::form {
namespace {

constexpr std::size_t kMaxFields = 10;

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace

std::expected<FormRequest, std::string> parse_form_request(std::string_view text) {
  if (text.size() > kMaxRequestBytes) return refuse("request too large");
  auto parsed = json::parse_bounded(text, 4);
  if (!parsed) return refuse(parsed.error());
  const auto& root = *parsed;
  if (!root.is_object()) return refuse("request is not an object");
  const auto title = root.find("title");
  const auto fields = root.find("fields");
  if (title == root.end() || !title->is_string()) return refuse("no title");
  if (fields == root.end() || !fields->is_array()) return refuse("no fields");
  // Between one and ten fields are accepted; an empty array is refused like an oversized one.
  if (fields->empty() || fields->size() > kMaxFields) return refuse("unsupported number of fields");

  FormRequest request;
  request.title = title->get<std::string>();
  std::set<std::string> keys;
  for (const auto& field : *fields) {
    if (!field.is_object()) return refuse("field is not an object");
    const auto key = field.find("key");
    const auto label = field.find("label");
    const auto required = field.find("required");
    if (key == field.end() || !key->is_string() || label == field.end() || !label->is_string() ||
        required == field.end() || !required->is_boolean()) {
      return refuse("field lacks key, label or required");
    }
    FormField entry{key->get<std::string>(), label->get<std::string>(), required->get<bool>()};
    // One answer per key: two boxes under one key could not both be answered.
    if (entry.key.empty() || !keys.insert(entry.key).second) return refuse("empty or repeated key");
    request.fields.push_back(std::move(entry));
  }
  return request;
}

std::string form_answer(const std::vector<FormField>& fields, const std::vector<std::string>& values) {
  // ordered_json keeps the request's field order in the output instead of sorting the keys.
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // A missing value becomes an empty string, so every field key is always present. Values beyond
    // the field count are ignored.
    answer[fields[i].key] = i < values.size() ? values[i] : std::string();
  }
  // The answer is dumped compactly with indent -1. Invalid UTF-8 in a value is replaced, not
  // thrown on, so an odd byte cannot abort the answer.
  return answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace corvane::form
