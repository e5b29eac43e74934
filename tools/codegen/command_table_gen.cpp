#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "generators.hpp"

namespace corvane::codegen {
namespace {

const std::map<std::string, std::string> kScalarTypes = {
    {"text", "ArgType::Text"},         {"boolean", "ArgType::Boolean"}, {"u64", "ArgType::U64"},
    {"f64", "ArgType::F64"},           {"text_list", "ArgType::TextList"}, {"text_map", "ArgType::TextMap"},
    {"json", "ArgType::Json"},
};
const std::set<std::string> kRecordTypes = {"MenuUiState", "MirrorSnapshot"};

std::string labels_array(const std::string& name, const nlohmann::json& labels, std::ostringstream& decls) {
  if (labels.empty()) return "{}";
  decls << "constexpr std::string_view " << name << "[] = {";
  for (const auto& label : labels) decls << cpp_string_literal(label.get<std::string>()) << ", ";
  decls << "};\n";
  return name;
}

}  // namespace

std::string generate_command_table(const std::filesystem::path& contract, const std::filesystem::path& out) {
  std::ifstream in(contract);
  if (!in) return "cannot read " + contract.string();
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    return contract.string() + ": " + e.what();
  }
  if (doc.value("format", 0) != 1) return contract.string() + ": unknown format";

  std::ostringstream decls;
  std::ostringstream rows;
  std::set<std::string> names;
  int index = 0;
  try {
    for (const auto& command : doc.at("commands")) {
      const auto name = command.at("name").get<std::string>();
      if (!names.insert(name).second) return "command " + name + " is listed twice";
      const auto mode = command.at("mode").get<std::string>();
      if (mode != "sync" && mode != "async") return "command " + name + " has mode " + mode;

      std::string args_ref = "{}";
      if (!command.at("args").empty()) {
        args_ref = "kArgs" + std::to_string(index);
        decls << "constexpr ArgSpec " << args_ref << "[] = {\n";
        for (const auto& arg : command.at("args")) {
          const auto type = arg.at("type").get<std::string>();
          std::string type_code;
          std::string record = "{}";
          if (auto it = kScalarTypes.find(type); it != kScalarTypes.end()) {
            type_code = it->second;
          } else if (kRecordTypes.contains(type)) {
            type_code = "ArgType::Record";
            record = cpp_string_literal(type);
          } else {
            return "command " + name + " has argument type " + type;
          }
          decls << "    {" << cpp_string_literal(arg.at("key").get<std::string>()) << ", " << type_code << ", "
                << record << ", " << (arg.at("optional").get<bool>() ? "true" : "false") << "},\n";
        }
        decls << "};\n";
      }
      const auto windows = labels_array("kWindows" + std::to_string(index), command.at("windows"), decls);
      rows << "    {" << cpp_string_literal(name) << ", " << (mode == "sync" ? "CommandMode::Sync" : "CommandMode::Async")
           << ", " << args_ref << ", " << windows << "},\n";
      ++index;
    }
  } catch (const std::exception& e) {
    return contract.string() + ": " + e.what();
  }

  std::ostringstream events;
  int event_index = 0;
  try {
    for (const auto& command : doc.at("event_commands")) {
      const auto suffix = std::to_string(event_index++);
      const auto allow = labels_array("kEventAllow" + suffix, command.at("allow"), decls);
      const auto deny = labels_array("kEventDeny" + suffix, command.at("deny"), decls);
      events << "    {" << cpp_string_literal(command.at("key").get<std::string>()) << ", " << allow << ", " << deny
             << "},\n";
    }
  } catch (const std::exception& e) {
    return contract.string() + ": " + e.what();
  }

  std::ostringstream text;
  text << "// Generated from contracts/host-commands.json by corvane_codegen. Do not edit.\n"
       << "#include \"commands/command_table.hpp\"\n\n"
       << "namespace corvane::commands {\nnamespace {\n\n"
       << decls.str() << "\nconstexpr CommandSpec kCommands[] = {\n"
       << rows.str() << "};\n\nconstexpr EventCommandSpec kEventCommands[] = {\n"
       << events.str() << "};\n\n}  // namespace\n\n"
       << "std::span<const CommandSpec> command_table() { return kCommands; }\n"
       << "std::span<const EventCommandSpec> event_command_table() { return kEventCommands; }\n\n"
       << "}  // namespace corvane::commands\n";
  return write_if_changed(out, text.str());
}

std::string write_if_changed(const std::filesystem::path& path, const std::string& text) {
  {
    std::ifstream existing(path, std::ios::binary);
    if (existing) {
      std::ostringstream current;
      current << existing.rdbuf();
      if (current.str() == text) return {};
    }
  }
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  if (!file) return "cannot write " + path.string();
  return {};
}

std::string cpp_string_literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace corvane::codegen
