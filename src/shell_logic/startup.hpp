#pragma once
// The start-up steps that run before any thread, directory or log exists.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr std::string_view kPurgeSwitch = "--purge-user-data";

// args are the command line with the program path first. Answers the exit code
// when the process must end now: the purge switch (only the first argument, byte
// for byte; 0 or 1, nothing printed), a refused acceptance configuration (2,
// after one line on standard error) or no graphical session to show the window
// in (1, after the line of `no_display_line`). Other arguments start the program.
std::optional<int> run_early_steps(const std::vector<std::string>& args);

inline constexpr int kNoDisplayExitCode = 1;

// The self-test program laid beside the host (scripts/acceptance.sh, built and
// installed under this name), which tests the host beside it.
inline constexpr std::string_view kSelfTestProgram = "corvane-self-test";

// Where the self-test of this very program lies: beside the running executable.
std::filesystem::path self_test_beside(const std::vector<std::string>& args);

// The one line to print when the window has no graphical session to go to: no
// DISPLAY and no WAYLAND_DISPLAY, unless QT_QPA_PLATFORM names a platform that
// needs neither (offscreen, for example). None when the window can be tried.
// Said before Qt starts, whose own message would suggest reinstalling; it names
// `self_test`, the program that tests this one without a display.
std::optional<std::string> no_display_line(const std::function<const char*(const char*)>& environment,
                                           const std::filesystem::path& self_test);

}  // namespace corvane
