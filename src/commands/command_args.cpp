/*
 * Checks each parsed argument against its row of the command table and copies the accepted ones
 * into a CommandArgs map, which the typed accessors then read. read_command_args walks spec.args
 * in table order and returns the first missing-key or conversion error it meets. conversion_error
 * decides, type by type, whether a present, non-null value converts, and expected_text and
 * wrong_type build the message. The required accessors use find's result without a null test, so
 * they rely on read_command_args having stored every non-optional key.
 */
#include "commands/command_args.hpp"

#include "commands/record_readers.hpp"

namespace corvane::commands {
namespace {

// The words the error message uses for each type; the final "a value" covers an enum value outside
// the listed cases.
std::string expected_text(ArgType type) {
  switch (type) {
    case ArgType::Text: return "a string";
    case ArgType::Boolean: return "a boolean";
    case ArgType::U64: return "u64";
    case ArgType::F64: return "f64";
    case ArgType::TextList: return "a sequence of strings";
    case ArgType::TextMap: return "a map of strings";
    case ArgType::Json: return "any value";
    case ArgType::Record: return "a record";
  }
  return "a value";
}

std::string wrong_type(const nlohmann::json& value, ArgType type) {
  return "invalid type: " + describe_json_value(value) + ", expected " + expected_text(type);
}

// The conversion error of a present, non-null value, or nothing when it converts.
std::optional<std::string> conversion_error(const ArgSpec& spec, const ArgValue& arg) {
  const auto& value = arg.value;
  // Checked before the type: a number flagged as overflowing is reported out of range for every
  // type, Json included.
  if (arg.has_overflow) return "invalid value: number out of range, expected " + expected_text(spec.type);
  switch (spec.type) {
    case ArgType::Text:
      if (!value.is_string()) return wrong_type(value, spec.type);
      return std::nullopt;
    case ArgType::Boolean:
      if (!value.is_boolean()) return wrong_type(value, spec.type);
      return std::nullopt;
    case ArgType::U64:
      if (value.is_number_unsigned()) return std::nullopt;
      if (value.is_number_integer()) {
        // A signed zero, such as "-0" parsed as a signed integer, is accepted. Any other negative,
        // e.g. -5, gets "invalid value: ..., expected u64" rather than a type error.
        if (value.get<std::int64_t>() == 0) return std::nullopt;  // "-0"
        return "invalid value: " + describe_json_value(value) + ", expected u64";
      }
      // Floating-point numbers, strings and every other kind land here as a type error.
      return wrong_type(value, spec.type);
    case ArgType::F64:
      if (!value.is_number()) return wrong_type(value, spec.type);
      return std::nullopt;
    case ArgType::TextList:
      if (!value.is_array()) return wrong_type(value, spec.type);
      // The first non-string item decides the error, and the message describes that item rather
      // than the whole array.
      for (const auto& item : value) {
        if (!item.is_string()) return "invalid type: " + describe_json_value(item) + ", expected a string";
      }
      return std::nullopt;
    case ArgType::TextMap:
      if (!value.is_object()) return wrong_type(value, spec.type);
      for (const auto& [name, item] : value.items()) {
        if (!item.is_string()) return "invalid type: " + describe_json_value(item) + ", expected a string";
      }
      return std::nullopt;
    case ArgType::Json: return std::nullopt;
    case ArgType::Record:
      // Records are checked by the reader named in spec.record, and its error text is passed
      // through unchanged.
      if (auto checked = check_record(spec.record, arg); !checked) return checked.error();
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string missing_key_error(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_args_error(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::expected<CommandArgs, std::string> read_command_args(const CommandSpec& spec, const ParsedArgs& args) {
  CommandArgs read;
  // Only keys listed in the spec are read; extra keys in args are never looked at or stored.
  for (const auto& arg : spec.args) {
    const auto it = args.find(arg.key);
    if (it == args.end()) {
      // A skipped optional key stays out of values_, so its optional accessors return nullopt.
      if (arg.optional) continue;
      return std::unexpected(missing_key_error(spec.name, arg.key));
    }
    const ArgValue& given = it->second;
    // A null with the overflow flag set goes on to conversion_error and reports out of range. A
    // plain null counts as absent for an optional key, is kept for a required Json key, and fails
    // for any other required type.
    if (given.value.is_null() && !given.has_overflow) {
      if (arg.optional) continue;
      if (arg.type != ArgType::Json) return std::unexpected(invalid_args_error(arg.key, spec.name, wrong_type(given.value, arg.type)));
    } else if (auto error = conversion_error(arg, given)) {
      return std::unexpected(invalid_args_error(arg.key, spec.name, *error));
    }
    // The original JSON is stored unconverted; the accessors convert it on each read.
    read.values_.emplace(std::string(arg.key), given.value);
  }
  return read;
}

const nlohmann::json* CommandArgs::find(std::string_view key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

std::string CommandArgs::text(std::string_view key) const { return find(key)->get<std::string>(); }
std::optional<std::string> CommandArgs::optional_text(std::string_view key) const {
  const auto* value = find(key);
  if (!value) return std::nullopt;
  return value->get<std::string>();
}
bool CommandArgs::boolean(std::string_view key) const { return find(key)->get<bool>(); }
std::optional<bool> CommandArgs::optional_boolean(std::string_view key) const {
  const auto* value = find(key);
  if (!value) return std::nullopt;
  return value->get<bool>();
}
std::uint64_t CommandArgs::u64(std::string_view key) const {
  const auto* value = find(key);
  // The signed zero accepted by conversion_error is not unsigned, so it reads here as 0.
  return value->is_number_unsigned() ? value->get<std::uint64_t>() : 0;
}
std::optional<std::uint64_t> CommandArgs::optional_u64(std::string_view key) const {
  if (!find(key)) return std::nullopt;
  return u64(key);
}
double CommandArgs::f64(std::string_view key) const { return find(key)->get<double>(); }
std::vector<std::string> CommandArgs::text_list(std::string_view key) const {
  return find(key)->get<std::vector<std::string>>();
}
std::optional<std::vector<std::string>> CommandArgs::optional_text_list(std::string_view key) const {
  if (!find(key)) return std::nullopt;
  return text_list(key);
}
std::map<std::string, std::string> CommandArgs::text_map(std::string_view key) const {
  return find(key)->get<std::map<std::string, std::string>>();
}
const nlohmann::json& CommandArgs::json(std::string_view key) const {
  // An absent key yields a reference to this one shared null instead of failing.
  static const nlohmann::json null_value;
  const auto* value = find(key);
  return value ? *value : null_value;
}
std::optional<nlohmann::json> CommandArgs::optional_json(std::string_view key) const {
  const auto* value = find(key);
  if (!value) return std::nullopt;
  return *value;
}

}  // namespace corvane::commands
