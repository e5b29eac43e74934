#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "generators.hpp"

namespace corvane::codegen {
namespace {

std::string escape_depfile_path(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string generate_asset_table(const std::filesystem::path& packed_dir, const std::filesystem::path& out,
                                 const std::filesystem::path& depfile) {
  const auto manifest_path = packed_dir / "manifest.json";
  std::ifstream in(manifest_path);
  if (!in) return "cannot read " + manifest_path.string();
  nlohmann::json manifest;
  try {
    manifest = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    return manifest_path.string() + ": " + e.what();
  }
  if (manifest.value("format", 0) != 1) return manifest_path.string() + ": unknown format";

  std::ostringstream streams;
  std::ostringstream rows;
  std::vector<std::string> inputs{manifest_path.string()};
  std::string previous_path;
  int index = 0;
  try {
    for (const auto& entry : manifest.at("entries")) {
      const auto path = entry.at("path").get<std::string>();
      if (path.empty() || path.front() != '/') return "entry path " + path + " lacks its leading /";
      if (index > 0 && path <= previous_path) return "entries are not sorted by path at " + path;
      previous_path = path;

      const auto file = packed_dir / entry.at("file").get<std::string>();
      std::ifstream stream_in(file, std::ios::binary);
      if (!stream_in) return "cannot read " + file.string();
      const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(stream_in)),
                                             std::istreambuf_iterator<char>());
      if (bytes.size() != entry.at("stored").get<std::size_t>()) return file.string() + " does not match its stored size";
      inputs.push_back(file.string());

      streams << "alignas(16) constexpr std::uint8_t kStream" << index << "[] = {";
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0) streams << "\n    ";
        streams << static_cast<unsigned>(bytes[i]) << ',';
      }
      streams << "\n};\n";
      rows << "    {" << cpp_string_literal(path) << ", " << cpp_string_literal(entry.at("content_type").get<std::string>())
           << ", " << entry.at("size").get<std::size_t>() << "u, kStream" << index << ", "
           << cpp_string_literal(entry.at("sha256").get<std::string>()) << "},\n";
      ++index;
    }
  } catch (const std::exception& e) {
    return manifest_path.string() + ": " + e.what();
  }
  if (index == 0) return manifest_path.string() + " lists no files";

  std::ostringstream hashes;
  std::ostringstream pages;
  std::ostringstream page_lists;
  try {
    for (const auto& hash : manifest.at("script_hashes")) hashes << "    " << cpp_string_literal(hash.get<std::string>()) << ",\n";
    int page_index = 0;
    for (const auto& [page, list] : manifest.at("page_hashes").items()) {
      std::string ref = "{}";
      if (!list.empty()) {
        ref = "kPageList" + std::to_string(page_index);
        page_lists << "constexpr std::string_view " << ref << "[] = {";
        for (const auto& hash : list) page_lists << cpp_string_literal(hash.get<std::string>()) << ", ";
        page_lists << "};\n";
      }
      pages << "    {" << cpp_string_literal(page) << ", " << ref << "},\n";
      ++page_index;
    }
  } catch (const std::exception& e) {
    return manifest_path.string() + ": " + e.what();
  }

  std::ostringstream text;
  text << "// Generated from the packed web interface by corvane_codegen. Do not edit.\n"
       << "#include \"webui/asset_table.hpp\"\n\n"
       << "namespace corvane::assets {\nnamespace {\n\n"
       << streams.str() << "\nconstexpr AssetEntry kEntries[] = {\n" << rows.str() << "};\n\n"
       << "constexpr std::string_view kScriptHashes[] = {\n" << hashes.str() << "    \"\"};\n\n"
       << page_lists.str() << "constexpr PageHashes kPageHashes[] = {\n" << pages.str() << "    {}};\n\n"
       << "}  // namespace\n\n"
       << "const AssetTable& embedded_asset_table() {\n"
       << "  static const AssetTable table{kEntries,\n"
       << "                                std::span(kScriptHashes).first(std::size(kScriptHashes) - 1),\n"
       << "                                std::span(kPageHashes).first(std::size(kPageHashes) - 1)};\n"
       << "  return table;\n}\n\n}  // namespace corvane::assets\n";
  if (auto error = write_if_changed(out, text.str()); !error.empty()) return error;

  std::ostringstream deps;
  deps << escape_depfile_path(out.string()) << ':';
  for (const auto& input : inputs) deps << ' ' << escape_depfile_path(input);
  deps << '\n';
  std::ofstream dep(depfile, std::ios::trunc);
  dep << deps.str();
  if (!dep) return "cannot write " + depfile.string();
  return {};
}

}  // namespace corvane::codegen
