#pragma once
// The answers of the PDF and CSV imports, built from the dialog's pick, and the
// dialog filters they offer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/file_dialog.hpp"
#include "json/page_json.hpp"

namespace corvane::imports {

inline constexpr std::uint64_t kPdfLimit = 4'000'000;
inline constexpr std::uint64_t kDataFileLimit = 20'971'520;

// "PDF documents" with "pdf".
FileDialogFilter pdf_filter();
// "Data files" with csv, txt, tsv when no list is given. Only extensions of 1 to 16
// ASCII letters, digits, "_", "-" and "+" are kept, in their order: anything else
// could break Qt's filter syntax or widen it to every file.
FileDialogFilter data_file_filter(const std::optional<std::vector<std::string>>& extensions);

// null when nothing was picked; else {"name","size","mime","content_b64"} or an
// ImportError. Blocking: reads the file.
PageJson read_picked_pdf(const std::optional<std::filesystem::path>& picked);
// null when nothing was picked; else {"name","text"} (one leading byte-order mark
// removed) or an ImportError. Blocking: reads the file.
PageJson read_picked_csv(const std::optional<std::filesystem::path>& picked);

}  // namespace corvane::imports
