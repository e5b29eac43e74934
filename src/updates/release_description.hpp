#pragma once
// The update service's description of a release: a JSON object with "version",
// "url", "signature", optional "notes", and the receipt members. Other members
// are ignored; a missing or mistyped member, a repeated one, or trailing text
// makes the description unreadable.
#include <optional>
#include <string_view>

#include "updates/update_record.hpp"

namespace corvane::updates {

std::optional<Release> read_release_description(std::string_view text);

}  // namespace corvane::updates
