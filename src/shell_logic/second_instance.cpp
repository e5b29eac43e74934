/*
 * Handles a relaunch: the window is brought forward, then the new launch's arguments are searched
 * for a sign-in deep link. The link is rewritten to a placeholder http URL so the general URL
 * parser can read its path and query. A link carrying both values starts sign-in completion,
 * detached on the app runtime.
 */
#include "shell_logic/second_instance.hpp"

#include "async/async_runtime.hpp"
#include "auth/deep_link_sign_in.hpp"
#include "shell_logic/app_menu.hpp"
#include "url/form_urlencoded.hpp"
#include "url/url.hpp"

namespace corvane {
namespace {

constexpr std::string_view kDeepLinkPrefix = "corvane://";
constexpr std::string_view kPlaceholderPrefix = "http://deep-link.invalid/";

// Every occurrence is replaced, not only a leading one, and the search resumes after the inserted
// text, so inserted text is never rewritten again.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::optional<DeepLinkSignIn> find_sign_in_deep_link(const std::vector<std::string>& args) {
  const auto link = std::find_if(args.begin(), args.end(),
                                 [](const std::string& arg) { return arg.starts_with(kDeepLinkPrefix); });
  if (link == args.end()) return std::nullopt;
  const auto parsed = url::parse(replace_all(*link, kDeepLinkPrefix, kPlaceholderPrefix));
  if (!parsed || parsed->pathname() != "/oauth/callback") return std::nullopt;

  std::optional<std::string> state;
  std::optional<std::string> id_token;
  for (auto& [name, value] : url::parse_form(parsed->query().value_or(""))) {
    if (name == "state") state = std::move(value);
    else if (name == "id_token") id_token = std::move(value);
  }
  if (!state || !id_token || state->empty() || id_token->empty()) return std::nullopt;
  return DeepLinkSignIn{std::move(*state), std::move(*id_token)};
}

void on_second_instance(const AppHandle& app, const std::vector<std::string>& args, const std::string&) {
  show_main_window(app);
  auto link = find_sign_in_deep_link(args);
  if (!link) return;
  spawn_detached(app->runtime(),
                 auth::complete_deep_link_sign_in(app, std::move(link->state), std::move(link->id_token)));
}

}  // namespace corvane
