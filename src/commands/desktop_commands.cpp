#include "commands/desktop_commands.hpp"

#include "app/file_dialog.hpp"
#include "app/shell_requests.hpp"
#include "commands/command_outcomes.hpp"
#include "desktop/clipboard_text.hpp"
#include "auth/session_verify.hpp"
#include "desktop/file_imports.hpp"
#include "desktop/news_thumbnail.hpp"
#include "desktop/reveal_data_folder.hpp"
#include "app/paths.hpp"
#include "json/page_json.hpp"

namespace corvane::commands {
namespace {

using PickReader = PageJson (*)(const std::optional<std::filesystem::path>&);

// One dialog, then the picked file read on the blocking pool. A pick that is not a
// local file reads as no pick; only a dialog that went away without answering is
// an error.
boost::asio::awaitable<CommandOutcome> import_through_dialog(AppHandle app, FileDialogFilter filter,
                                                             PickReader reader) {
  OpenFileDialogRequest request{std::move(filter)};
  std::function<void(FileDialogReply)> open = [app, request](FileDialogReply reply) {
    app->shell().open_file_dialog(request, std::move(reply));
  };
  FileDialogAnswer picked = co_await await_file_dialog(std::move(open));
  if (!picked && picked.error() != kFileDialogNotLocal) co_return failed(picked.error());
  std::optional<std::filesystem::path> path = picked ? *picked : std::nullopt;
  auto read = [path, reader] { return reader(path); };
  PageJson answer = co_await run_blocking(app->runtime(), std::move(read));
  // The page has always read these answers in name order.
  co_return in_name_order(nlohmann::json(std::move(answer)));
}

}  // namespace

boost::asio::awaitable<CommandOutcome> clipboard_write_command(CommandContext context) {
  std::string text = context.args.text("text");
  if (text.size() > clipboard::kWriteLimit) co_return failed(clipboard::kTooMuchText);
  auto written = co_await write_clipboard_text(context.app->shell(), std::move(text));
  co_return null_or_failed(written);
}

// Never fails: no text, a busy clipboard or a lost answer all read as "".
boost::asio::awaitable<CommandOutcome> clipboard_read_command(CommandContext context) {
  auto read = co_await read_clipboard_text(context.app->shell());
  if (!read) co_return PageJson("");
  co_return PageJson(clipboard::cut_at_character(std::move(*read), clipboard::kReadLimit));
}

boost::asio::awaitable<CommandOutcome> import_pdf_command(CommandContext context) {
  FileDialogFilter filter = imports::pdf_filter();
  const PickReader reader = &imports::read_picked_pdf;
  auto answer = co_await import_through_dialog(context.app, std::move(filter), reader);
  co_return answer;
}

boost::asio::awaitable<CommandOutcome> import_csv_command(CommandContext context) {
  FileDialogFilter filter = imports::data_file_filter(context.args.optional_text_list("extensions"));
  const PickReader reader = &imports::read_picked_csv;
  auto answer = co_await import_through_dialog(context.app, std::move(filter), reader);
  co_return answer;
}

boost::asio::awaitable<CommandOutcome> news_thumbnail_command(CommandContext context) {
  auto gate = co_await auth::run_account_check(context.app);
  if (!gate) co_return failed(gate.error());
  static const thumbnails::ImageFetcher fetcher;  // the system's resolver, address policy and CA bundle
  std::string link = context.args.text("url");
  auto thumbnail = co_await thumbnails::news_thumbnail(context.app->runtime(), fetcher, std::move(link));
  if (!thumbnail) co_return failed(thumbnail.error());
  co_return PageJson(std::move(*thumbnail));
}

boost::asio::awaitable<CommandOutcome> reveal_path_command(CommandContext context) {
  std::filesystem::path folder = data_dir();
  auto shown = co_await desktop::reveal_data_folder(context.app->runtime(), std::move(folder));
  co_return null_or_failed(shown);
}

}  // namespace corvane::commands
