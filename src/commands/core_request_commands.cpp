// core_request and cancel_core_request: the web interface's road to the core.
#include "commands/core_commands.hpp"
#include "core/api/core_request.hpp"
#include "json/page_json.hpp"

namespace corvane::commands {

boost::asio::awaitable<CommandOutcome> core_request_command(CommandContext context) {
  core::CoreRequestArgs args{context.args.text("operation"), context.args.optional_json("query"),
                             context.args.optional_json("body"), context.args.optional_u64("requestId")};
  auto result = co_await core::core_request(context.app, std::move(args));
  // A failure answers the CoreError's JSON object rather than a plain string.
  if (!result) co_return std::unexpected(result.error().to_json());
  // Success answers a two-element array, [status, data], with the status first.
  PageJson answer = PageJson::array();
  answer.push_back(result->status);
  answer.push_back(std::move(result->data));
  co_return answer;
}

boost::asio::awaitable<CommandOutcome> cancel_core_request_command(CommandContext context) {
  // The answer is whatever cancel_core_request returns, wrapped as JSON. A requestId written as
  // "-0" reads as 0.
  co_return PageJson(core::cancel_core_request(context.app, context.args.u64("requestId")));
}

}  // namespace corvane::commands
