#pragma once
// News thumbnails, the clipboard, the data folder's reveal and the file imports: the interface reaching the desktop.
#include <boost/asio/awaitable.hpp>

#include "commands/dispatch.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> news_thumbnail_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> clipboard_write_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> clipboard_read_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> reveal_path_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> import_pdf_command(CommandContext context);
boost::asio::awaitable<CommandOutcome> import_csv_command(CommandContext context);

}  // namespace corvane::commands
