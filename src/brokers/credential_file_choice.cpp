/*
 * Shows the shell's open-file dialog for a JSON credential file. When a file is chosen, it reads
 * the file with read_credential_file on the blocking pool. Dialog failures map to two texts: one
 * for a non-local choice, and a cancelled-selection text for everything else.
 */
#include "brokers/credential_file_choice.hpp"

#include "app/file_dialog.hpp"
#include "brokers/credential_file.hpp"

namespace corvane::brokers {
namespace {

constexpr std::string_view kSelectionLost = "Credential selection was cancelled.";
constexpr std::string_view kNotLocalChoice = "Choose a local credential file.";
constexpr std::string_view kDialogTitle = "Select a personal broker credential JSON file";
constexpr std::string_view kFilterName = "Broker credentials";

}  // namespace

boost::asio::awaitable<std::expected<std::optional<nlohmann::json>, std::string>> pick_credential_file(AppHandle app) {
  OpenFileDialogRequest request;
  request.title = std::string(kDialogTitle);
  request.filter = FileDialogFilter{std::string(kFilterName), {"json"}};
  // The lambda captures app and request by value, so both live as long as the dialog call needs
  // them.
  auto open = [app, request](FileDialogReply reply) { app->shell().open_file_dialog(request, std::move(reply)); };
  auto chosen = co_await await_file_dialog(std::move(open));
  if (!chosen) {
    if (chosen.error() == kFileDialogNotLocal) co_return std::unexpected(std::string(kNotLocalChoice));
    co_return std::unexpected(std::string(kSelectionLost));
  }
  // A closed dialog is not an error: the outer expected holds an empty optional.
  if (!*chosen) co_return std::nullopt;
  // The chosen path is copied into the lambda because the read runs later on the blocking pool.
  auto read = [path = **chosen] { return read_credential_file(path); };
  auto parsed = co_await run_blocking(app->runtime(), std::move(read));
  if (!parsed) co_return std::unexpected(std::move(parsed.error()));
  co_return std::optional<nlohmann::json>(std::move(*parsed));
}

}  // namespace corvane::brokers
