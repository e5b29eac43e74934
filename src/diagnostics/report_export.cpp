/*
 * Saves a stored preview's text to a file the user picks, and reveals saved files on request.
 * Export looks the preview up by id and opens the shell's save dialog with a name built from the
 * preview's reference. It insists on a .txt name, writes atomically on the blocking pool, then
 * remembers the path and logs the save. Reveal acts only on paths remembered this way.
 */
#include "diagnostics/report_export.hpp"

#include <stdlib.h>

#include "app/file_dialog.hpp"
#include "desktop/reveal.hpp"
#include "diag/diagnostic_log.hpp"
#include "diagnostics/atomic_write.hpp"
#include "diagnostics/report_builder.hpp"
#include "diagnostics/report_records.hpp"

namespace corvane::diagnostics {

// A name with no dot, or only a leading dot, gets ".txt" added: "notes" becomes "notes.txt" and
// ".profile" becomes ".profile.txt". Any other extension must be txt in any letter case, or the
// choose-txt text is answered.
std::expected<std::filesystem::path, std::string> with_txt_extension(const std::filesystem::path& chosen) {
  const std::string name = chosen.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    auto with_extension = chosen;
    with_extension += ".txt";
    return with_extension;
  }
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  // OR with 0x20 lowercases ASCII letters, so "a.TXT" passes as well as "a.txt".
  const bool is_txt = extension.size() == 3 && (extension[0] | 0x20) == 't' && (extension[1] | 0x20) == 'x' &&
                      (extension[2] | 0x20) == 't';
  if (!is_txt) return std::unexpected(std::string(kChooseTxt));
  return chosen;
}

boost::asio::awaitable<std::expected<std::optional<std::string>, std::string>> export_diagnostic_report(
    AppHandle app, std::string report_id) {
  auto& records = report_records(app);
  const auto preview = records.previews.find(report_id);
  if (!preview) co_return std::unexpected(std::string(kPreviewExpired));

  SaveFileDialogRequest request{{"Diagnostic text", {"txt"}}, "corvane-diagnostics-" + preview->ref + ".txt"};
  auto open = [app, request](FileDialogReply reply) { app->shell().save_file_dialog(request, std::move(reply)); };
  const FileDialogAnswer answer = co_await await_file_dialog(open);
  if (!answer) co_return std::unexpected(answer.error());
  // A cancelled dialog is not an error: it answers an empty optional and nothing is written.
  if (!answer->has_value()) co_return std::optional<std::string>();

  const auto target = with_txt_extension(**answer);
  if (!target) co_return std::unexpected(target.error());
  const std::filesystem::path path = *target;
  const std::string text = preview->text;
  // A fresh reference per save, so two saves of one preview never share a temporary name.
  const auto fresh = new_report_id();
  // If the random source fails, the preview's own reference becomes the tag.
  const std::string tag = fresh ? *fresh : preview->ref;
  auto write = [path, text, tag] { return write_file_atomically(path, text, tag); };
  const auto written = co_await run_blocking(app->runtime(), write);
  if (!written) co_return std::unexpected("Could not save the file: " + written.error());

  records.saved_files.remember(path);
  diag::append_diagnostic_line("action", "support.diagnostics.saved", preview->ref);
  co_return std::optional<std::string>(path.string());
}

boost::asio::awaitable<std::expected<void, std::string>> reveal_saved_report(AppHandle app, std::string path) {
  if (!report_records(app).saved_files.contains(path)) co_return std::unexpected(std::string(kNotSavedHere));
  // realpath resolves links and relative parts so the real location is revealed; a remembered file
  // that no longer exists answers the same not-saved text.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) co_return std::unexpected(std::string(kNotSavedHere));
  const std::filesystem::path canonical(resolved);
  ::free(resolved);
  auto revealed = co_await desktop::reveal_in_explorer(app->runtime(), canonical);
  co_return revealed;
}

}  // namespace corvane::diagnostics
