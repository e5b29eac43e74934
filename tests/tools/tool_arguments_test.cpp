// The test tools refuse what they do not know: an unknown option is never taken for
// a directory, and a relative data directory (which would follow the working
// directory, for the core the sealed runtime) is refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace corvane::test {
namespace {

// std::filesystem::is_empty throws if the directory is missing, so a deleted working directory
// fails loudly.
bool empty_dir(const std::filesystem::path& dir) { return std::filesystem::is_empty(dir); }

// Every case, "--help" included, must exit with code 2, print something to stderr and leave its
// working directory empty.
TEST(ToolArguments, RefuseUnknownOptionsAndRelativeDirectories) {
  const std::string probe = (bin_dir() / "corvane-core-host-probe").string();
  const std::string stub = (bin_dir() / "account-stub").string();
  const std::string seal = (bin_dir() / "corvane-seal").string();
  const std::string vault_child = (bin_dir() / "vault_crash_child").string();
  const std::string update_stub = (bin_dir() / "update-stub").string();
  const std::string update_install = (bin_dir() / "corvane-update-install-testable").string();
  struct Case {
    std::string name;
    std::vector<std::string> args;
    // Environment entries for the run; the values are optional.
    std::map<std::string, std::optional<std::string>> env;
  };
  const std::vector<Case> cases = {
      {"probe --help", {probe, "--help"}, {}},
      {"probe unknown option", {probe, "--data-dir=/tmp"}, {}},
      {"probe relative directory", {probe, "data"}, {}},
      {"probe dot directory", {probe, "."}, {}},
      {"probe two directories", {probe, "/tmp/a", "/tmp/b"}, {}},
      {"probe nothing", {probe}, {}},
      {"account stub --help", {stub, "--help"}, {}},
      {"account stub word", {stub, "serve"}, {}},
      {"seal --help", {seal, "--help"}, {}},
      {"update stub --help", {update_stub, "--help"}, {}},
      {"update stub without its artifact", {update_stub, "--version", "0.2.19", "--build", "21", "--dir", "/tmp/x"}, {}},
      {"update installer --help", {update_install, "--help"}, {}},
      {"update installer unknown option", {update_install, "--verbose", "yes"}, {}},
      {"vault child unknown option", {vault_child, "read", "none", "0", "--verbose"}, {}},
      {"watcher stub --help", {SNI_WATCHER_STUB, "--help"}, {}},
      {"stand-in --help", {STANDIN_CORE_PROGRAM, "--help"}, {}},
      {"stand-in relative data directory", {STANDIN_CORE_PROGRAM, "--launch-id", "x"}, {{"CORVANE_DATA_DIR", "data"}}},
  };
  // Each case gets a fresh empty working directory, so a relative path resolves inside it and any
  // write shows up in the check below.
  for (const auto& c : cases) {
    TempDir cwd;
    ProgramOptions options;
    options.env = c.env;
    options.working_dir = cwd.path().string();
    const auto result = run_program(c.args, options);
    // The expected value is an optional holding 2, so a run with no exit code at all also fails
    // this check.
    EXPECT_EQ(result.exit_code, std::optional<int>(2)) << c.name << ": " << result.out << result.err;
    EXPECT_FALSE(result.err.empty()) << c.name;
    EXPECT_TRUE(empty_dir(cwd.path())) << c.name << " wrote into its working directory";
  }
}

}  // namespace
}  // namespace corvane::test
