#pragma once
// `corvane --self-test`: the headless self-test of the installed program, run by
// the script installed beside it, so that it needs no source tree.
#include <filesystem>
#include <string_view>

namespace corvane {

inline constexpr std::string_view kSelfTestSwitch = "--self-test";
// The self-test script's name beside the host (scripts/acceptance.sh, installed).
inline constexpr std::string_view kSelfTestProgram = "corvane-self-test";

// Replaces the process with the self-test script beside `program`, told to test
// `program`. Returns only when that fails, with exit code 1 after one line on
// standard error.
int exec_self_test(const std::filesystem::path& program);

}  // namespace corvane
