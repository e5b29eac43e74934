/*
 * Builds file-dialog filters and turns a picked file into JSON for the page. The file is read
 * within a size limit and checked for a PDF header or valid UTF-8. The answer holds its name and
 * either base64 content or text. No pick, or a path without a file name, gives null; read and
 * content failures give an import error object.
 */
#include "desktop/file_imports.hpp"

#include <algorithm>
#include <string_view>

#include "crypto/base64.hpp"
#include "desktop/picked_file.hpp"
#include "text/utf8.hpp"

namespace corvane::imports {
namespace {

bool is_plain_extension(std::string_view extension) {
  // Accepts 1 to 16 letters, digits, '_', '-' or '+'; anything else, such as "tar.gz" or an empty
  // string, is dropped from the filter.
  if (extension.empty() || extension.size() > 16) return false;
  return std::all_of(extension.begin(), extension.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '+';
  });
}

// The last path component as text; nothing for a path without one.
std::optional<std::string> file_name(const std::filesystem::path& path) {
  const auto name = path.filename();
  if (name.empty()) return std::nullopt;
  return text::utf8_lossy(name.native());
}

}  // namespace

FileDialogFilter pdf_filter() { return {"PDF documents", {"pdf"}}; }

FileDialogFilter data_file_filter(const std::optional<std::vector<std::string>>& extensions) {
  FileDialogFilter filter{"Data files", {}};
  // With no list given the filter falls back to csv, txt and tsv; a given list whose entries are
  // all rejected leaves the filter empty.
  if (!extensions) {
    filter.extensions = {"csv", "txt", "tsv"};
    return filter;
  }
  for (const auto& extension : *extensions)
    if (is_plain_extension(extension)) filter.extensions.push_back(extension);
  return filter;
}

PageJson read_picked_pdf(const std::optional<std::filesystem::path>& picked) {
  if (!picked) return nullptr;
  auto bytes = read_picked_file(*picked, kPdfLimit);
  if (!bytes) return import_error_json(bytes.error());
  if (!bytes->starts_with("%PDF-")) return import_error_json({ImportErrorKind::NotAPdf});
  const auto name = file_name(*picked);
  if (!name) return nullptr;
  PageJson answer;
  answer["name"] = *name;
  answer["size"] = bytes->size();
  answer["mime"] = "application/pdf";
  answer["content_b64"] = crypto::base64_encode(*bytes);
  return answer;
}

PageJson read_picked_csv(const std::optional<std::filesystem::path>& picked) {
  if (!picked) return nullptr;
  auto bytes = read_picked_file(*picked, kDataFileLimit);
  if (!bytes) return import_error_json(bytes.error());
  if (!text::is_valid_utf8(*bytes)) return import_error_json({ImportErrorKind::NotUtf8});
  // A UTF-8 byte order mark is stripped after validation, so the page receives the text without
  // it.
  if (bytes->starts_with("\xEF\xBB\xBF")) bytes->erase(0, 3);
  const auto name = file_name(*picked);
  if (!name) return nullptr;
  PageJson answer;
  answer["name"] = *name;
  answer["text"] = std::move(*bytes);
  return answer;
}

}  // namespace corvane::imports
