#pragma once
// The per-user directory of the running instance: $XDG_RUNTIME_DIR/corvane,
// or /tmp/corvane-<uid> without XDG_RUNTIME_DIR. It is created with mode 0700
// and used only when it is a real directory (not a link) owned by the user
// with mode 0700; otherwise there is none.
#include <filesystem>
#include <optional>

namespace corvane::platform {

std::optional<std::filesystem::path> instance_dir();

}  // namespace corvane::platform
