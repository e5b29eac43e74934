#pragma once
// What the running instance does when Corvane is launched again: bring the main
// window forward and pick up a sign-in deep link from the new launch's arguments.
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace corvane {

struct DeepLinkSignIn {
  std::string state;
  std::string id_token;
};

// Only the first argument that begins with "corvane://" is looked at; it must be
// corvane://oauth/callback with non-empty "state" and "id_token" (last value wins).
std::optional<DeepLinkSignIn> find_sign_in_deep_link(const std::vector<std::string>& args);

void on_second_instance(const AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace corvane
