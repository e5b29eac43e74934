#pragma once
// Deletes every entry of both credential-store services (plain names, never the
// acceptance-namespaced ones), stopping at the first failure.
#include <expected>
#include <string>

namespace corvane {

std::expected<void, std::string> purge_user_data();

}  // namespace corvane
