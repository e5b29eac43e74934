/*
 * Table-driven tests of the path rules: data_dir picks the data directory from an acceptance
 * config, XDG_DATA_HOME, HOME, the passwd home, the working directory and what lies beside the
 * executable; find_dev_checkout walks up from the executable looking for a development checkout;
 * runtime_dir names the folder beside the executable. Each row writes its inputs as text with a
 * "{root}" placeholder. make_inputs fills that placeholder with a fresh temporary directory and
 * packs the values into a PathInputs whose environment is a lookup closure. Only the last tests
 * read the running process instead.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "app/paths.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Makes any missing parent directories first; the empty write only serves to make the file exist.
void write_file(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "";
}

// A folder holding corvane/__init__.py is what the rows below use to mark a checkout.
void add_package(const fs::path& directory) { write_file(directory / "corvane" / "__init__.py"); }

// What a row may give the rules; "{root}" in any text stands for a fresh temporary directory.
struct Inputs {
  std::map<std::string, std::string> environment;
  // An empty optional comes out of make_inputs as std::nullopt, standing for a value the rules
  // could not read.
  std::optional<std::string> executable;
  std::optional<std::string> working_directory;
  std::optional<std::string> passwd_home;
};

std::string fill_root(std::string value, const fs::path& root) {
  const std::string placeholder = "{root}";
  // Only the first "{root}" is replaced, which is enough because every row uses it at most once,
  // at the start of the text.
  if (auto at = value.find(placeholder); at != std::string::npos) value.replace(at, placeholder.size(), root.string());
  return value;
}

PathInputs make_inputs(const Inputs& given, const fs::path& root) {
  std::map<std::string, std::string> environment;
  // Environment values get the placeholder too; the CORVANE_REPO rows need "{root}/proj".
  for (const auto& [key, value] : given.environment) environment[key] = fill_root(value, root);
  const auto filled = [&](const std::optional<std::string>& value) -> std::optional<fs::path> {
    if (!value) return std::nullopt;
    return fs::path(fill_root(*value, root));
  };
  return PathInputs{
      .environment = [environment](const char* name) -> std::optional<std::string> {
        auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
      },
      .executable = filled(given.executable),
      .working_directory = filled(given.working_directory),
      .passwd_home = filled(given.passwd_home),
  };
}

// Prepare step for rows that need nothing on disk.
const auto kNothing = [](const fs::path&) {};

struct DataDirCase {
  std::string name;
  Inputs inputs;
  std::function<void(const fs::path& root)> prepare;
  std::string expected;  // with "{root}"
  bool acceptance = false;
};

void PrintTo(const DataDirCase& c, std::ostream* out) { *out << c.name; }

// The executable lives under the temporary root so rows can create app/bin/runtime beside it;
// kHome is absolute and never created, since data_dir only has to name the path.
const std::string kExe = "{root}/app/bin/corvane";
const std::string kHome = "/home/u";

std::vector<DataDirCase> data_dir_cases() {
  // Rows trace the base order: an absolute XDG_DATA_HOME wins, with its trailing slash dropped; an
  // empty or relative one falls back to HOME/.local/share; an empty or relative HOME falls back to
  // the passwd home; with no absolute home the working directory is used, and with nothing
  // readable "/". The folder name is Corvane when runtime beside the executable holds corvane or
  // corvaned, and Corvane-Dev- followed by a checkout name otherwise.
  return {
      // The base directory.
      {"XdgSet", {{{"XDG_DATA_HOME", "/xdg/data"}, {"HOME", kHome}}, kExe, "/cwd", "/pw"}, kNothing,
       "/xdg/data/Corvane-Dev-runtime"},
      {"XdgWithTrailingSlash", {{{"XDG_DATA_HOME", "/xdg/data/"}}, kExe, "/cwd", "/pw"}, kNothing,
       "/xdg/data/Corvane-Dev-runtime"},
      {"XdgEmpty", {{{"XDG_DATA_HOME", ""}, {"HOME", kHome}}, kExe, "/cwd", "/pw"}, kNothing,
       "/home/u/.local/share/Corvane-Dev-runtime"},
      {"XdgRelative", {{{"XDG_DATA_HOME", "data"}, {"HOME", kHome}}, kExe, "/cwd", "/pw"}, kNothing,
       "/home/u/.local/share/Corvane-Dev-runtime"},
      {"XdgUnset", {{{"HOME", kHome}}, kExe, "/cwd", "/pw"}, kNothing, "/home/u/.local/share/Corvane-Dev-runtime"},
      {"HomeEmptyUsesPasswd", {{{"HOME", ""}}, kExe, "/cwd", "/pw"}, kNothing, "/pw/.local/share/Corvane-Dev-runtime"},
      {"HomeRelativeUsesPasswd", {{{"HOME", "u"}}, kExe, "/cwd", "/pw"}, kNothing,
       "/pw/.local/share/Corvane-Dev-runtime"},
      {"NoHomeAtAllUsesWorkingDirectory", {{}, kExe, "/cwd", std::nullopt}, kNothing, "/cwd/Corvane-Dev-runtime"},
      {"RelativePasswdHomeUsesWorkingDirectory", {{}, kExe, "/cwd", "pw"}, kNothing, "/cwd/Corvane-Dev-runtime"},
      {"NothingReadableUsesRoot", {{}, kExe, std::nullopt, std::nullopt}, kNothing, "/Corvane-Dev-runtime"},
      // The installed runtime beside the executable.
      {"RuntimeHoldsCorvane", {{{"HOME", kHome}}, kExe, "/cwd", "/pw"},
       [](const fs::path& root) { fs::create_directories(root / "app/bin/runtime/corvane"); },
       "/home/u/.local/share/Corvane"},
      {"RuntimeHoldsCorvaned", {{{"HOME", kHome}}, kExe, "/cwd", "/pw"},
       [](const fs::path& root) { fs::create_directories(root / "app/bin/runtime/corvaned"); },
       "/home/u/.local/share/Corvane"},
      {"RuntimeHoldsCorvanedAsPlainFile", {{{"HOME", kHome}}, kExe, "/cwd", "/pw"},
       [](const fs::path& root) { write_file(root / "app/bin/runtime/corvaned"); }, "/home/u/.local/share/Corvane"},
      {"RuntimeHoldsDanglingLink", {{{"HOME", kHome}}, kExe, "/cwd", "/pw"},
       [](const fs::path& root) {
         // The link points at root/missing, which never exists, yet the row still expects the
         // installed Corvane folder: a dangling entry named corvane counts as present.
         fs::create_directories(root / "app/bin/runtime");
         fs::create_symlink(root / "missing", root / "app/bin/runtime/corvane");
       },
       "/home/u/.local/share/Corvane"},
      {"RuntimeWithOtherEntriesOnly", {{{"HOME", kHome}}, kExe, "/cwd", "/pw"},
       [](const fs::path& root) { fs::create_directories(root / "app/bin/runtime/corvane-api"); },
       "/home/u/.local/share/Corvane-Dev-runtime"},
      // A development checkout, only reachable when the executable is unknown.
      {"RepoWithApiFolderNamesTheRepo",
       {{{"HOME", kHome}, {"CORVANE_REPO", "{root}/proj"}}, std::nullopt, "/cwd", "/pw"},
       [](const fs::path& root) { add_package(root / "proj/corvane-api"); },
       "/home/u/.local/share/Corvane-Dev-proj"},
      {"RepoWithoutPackage", {{{"HOME", kHome}, {"CORVANE_REPO", "{root}/proj"}}, std::nullopt, "/cwd", "/pw"},
       kNothing, "/home/u/.local/share/Corvane-Dev-proj"},
      {"RepoGivenAsApiFolder",
       {{{"HOME", kHome}, {"CORVANE_REPO", "{root}/proj/corvane-api/"}}, std::nullopt, "/cwd", "/pw"}, kNothing,
       "/home/u/.local/share/Corvane-Dev-proj"},
      {"RepoNameNotUtf8", {{{"HOME", kHome}, {"CORVANE_REPO", "/src/\xff"}}, std::nullopt, "/cwd", "/pw"}, kNothing,
       "/home/u/.local/share/Corvane-Dev-checkout"},
      {"RepoEndingInDotDot", {{{"HOME", kHome}, {"CORVANE_REPO", "/src/proj/.."}}, std::nullopt, "/cwd", "/pw"},
       kNothing, "/home/u/.local/share/Corvane-Dev-checkout"},
      {"NothingKnownNamesCheckout", {{{"HOME", kHome}}, std::nullopt, "/cwd", "/pw"}, kNothing,
       "/home/u/.local/share/Corvane-Dev-checkout"},
      // Acceptance mode ignores everything else.
      {"AcceptanceDirectoryWhateverXdgSays", {{{"XDG_DATA_HOME", "/xdg"}, {"HOME", kHome}}, kExe, "/cwd", "/pw"},
       [](const fs::path& root) { fs::create_directories(root / "app/bin/runtime/corvane"); },
       "/accept/corvane-acceptance-00112233445566778899aabbccddeeff", true},
  };
}

class DataDirRules : public ::testing::TestWithParam<DataDirCase> {};

TEST_P(DataDirRules, AnswerAnAbsoluteDirectory) {
  const DataDirCase& c = GetParam();
  test::TempDir temp;
  const fs::path root = temp.path();
  // prepare runs before data_dir, so the files it makes under root are exactly what data_dir finds
  // beside kExe.
  c.prepare(root);
  std::optional<acceptance::AcceptanceConfig> acceptance;
  if (c.acceptance) {
    // The config's directory lies outside root. The row also sets XDG_DATA_HOME and a runtime
    // folder, and the answer must still equal this directory.
    acceptance = acceptance::AcceptanceConfig{"00112233445566778899aabbccddeeff",
                                              "/accept/corvane-acceptance-00112233445566778899aabbccddeeff",
                                              "Corvane.acceptance.00112233445566778899aabbccddeeff",
                                              acceptance::AcceptancePhase::Full};
  }
  const fs::path answer = data_dir(acceptance, make_inputs(c.inputs, root));
  EXPECT_EQ(answer, fs::path(fill_root(c.expected, root)));
  // Every row, NothingReadableUsesRoot included, must give an absolute path.
  EXPECT_TRUE(answer.is_absolute()) << answer;
}

INSTANTIATE_TEST_SUITE_P(Table, DataDirRules, ::testing::ValuesIn(data_dir_cases()),
                         [](const auto& info) { return info.param.name; });

// The development checkout search, with no runtime directory known. The executable
// sits ten levels down: {root}/l1/.../l9/bin/corvane.
struct CheckoutCase {
  std::string name;
  std::map<std::string, std::string> environment;
  std::function<void(const fs::path& root)> prepare;
  // std::nullopt stands for an unreadable working directory; that row expects an empty path.
  std::optional<std::string> working_directory;
  std::string expected;
};

void PrintTo(const CheckoutCase& c, std::ostream* out) { *out << c.name; }

// The executable sits in kDeep/bin, so the walk counts bin as 1, l9 as 2, and so on; l3 is the
// eighth directory and l2 the ninth.
const std::string kDeep = "{root}/l1/l2/l3/l4/l5/l6/l7/l8/l9";

// When the walk finds nothing, the answer is the parent of the working directory: "/w/cwd" gives
// "/w", and "/" stays "/".
std::vector<CheckoutCase> checkout_cases() {
  return {
      {"PackageBesideTheExecutable", {}, [](const fs::path& r) { add_package(r / "l1/l2/l3/l4/l5/l6/l7/l8/l9/bin"); },
       "/w/cwd", kDeep + "/bin"},
      {"ApiFolderPreferredOverPackage", {},
       [](const fs::path& r) {
         // Both l9 and l9/corvane-api hold the package. The answer is corvane-api, so within one
         // directory its corvane-api folder is checked before the directory itself.
         add_package(r / "l1/l2/l3/l4/l5/l6/l7/l8/l9");
         add_package(r / "l1/l2/l3/l4/l5/l6/l7/l8/l9/corvane-api");
       },
       "/w/cwd", kDeep + "/corvane-api"},
      {"NearestAncestorWins", {},
       [](const fs::path& r) {
         // l8 is reached third and l6 fifth, so l8 wins even though l6 holds a corvane-api folder.
         add_package(r / "l1/l2/l3/l4/l5/l6/corvane-api");
         add_package(r / "l1/l2/l3/l4/l5/l6/l7/l8");
       },
       "/w/cwd", "{root}/l1/l2/l3/l4/l5/l6/l7/l8"},
      {"EighthDirectoryIsSearched", {}, [](const fs::path& r) { add_package(r / "l1/l2/l3"); }, "/w/cwd",
       "{root}/l1/l2/l3"},
      {"NinthDirectoryIsNot", {}, [](const fs::path& r) { add_package(r / "l1/l2"); }, "/w/cwd", "/w"},
      {"RepoBeforeTheWalk", {{"CORVANE_REPO", "{root}/repo"}},
       [](const fs::path& r) {
         // CORVANE_REPO is tried before the walk: its corvane-api folder wins although bin, the
         // first directory walked, also holds a package.
         add_package(r / "repo/corvane-api");
         add_package(r / "l1/l2/l3/l4/l5/l6/l7/l8/l9/bin");
       },
       "/w/cwd", "{root}/repo/corvane-api"},
      {"RepoWithPackageOnlyAtItsTop", {{"CORVANE_REPO", "{root}/repo"}},
       [](const fs::path& r) { add_package(r / "repo"); }, "/w/cwd", "{root}/repo"},
      {"EmptyRepoIsIgnored", {{"CORVANE_REPO", ""}}, kNothing, "/w/cwd", "/w"},
      {"RepoNotUtf8IsIgnored", {{"CORVANE_REPO", "/src/\xff"}}, kNothing, "/w/cwd", "/w"},
      {"WorkingDirectoryAtRoot", {}, kNothing, "/", "/"},
      {"WorkingDirectoryUnreadable", {}, kNothing, std::nullopt, ""},
  };
}

class CheckoutSearch : public ::testing::TestWithParam<CheckoutCase> {};

TEST_P(CheckoutSearch, FindsTheResearchCoreRoot) {
  const CheckoutCase& c = GetParam();
  test::TempDir temp;
  const fs::path root = temp.path();
  c.prepare(root);
  // Every row shares the deep executable and the passwd home "/pw"; only the environment and the
  // working directory vary.
  const PathInputs inputs = make_inputs({c.environment, kDeep + "/bin/corvane", c.working_directory, "/pw"}, root);
  // std::nullopt for the runtime directory is what lets the checkout search run at all.
  EXPECT_EQ(find_dev_checkout(std::nullopt, inputs), fs::path(fill_root(c.expected, root)));
}

INSTANTIATE_TEST_SUITE_P(Table, CheckoutSearch, ::testing::ValuesIn(checkout_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(CheckoutSearchEdges, RuntimeDirectoryComesFirstAndUnknownExecutableGivesDot) {
  test::TempDir temp;
  add_package(temp.path() / "repo");
  const PathInputs inputs = make_inputs({{{"CORVANE_REPO", "{root}/repo"}}, std::nullopt, "/w/cwd", "/pw"}, temp.path());
  // A known runtime directory is returned as given, even though CORVANE_REPO names a folder with a
  // package.
  EXPECT_EQ(find_dev_checkout(fs::path("/opt/corvane/runtime"), inputs), fs::path("/opt/corvane/runtime"));
  // With the executable unknown and no repo, the answer is "." rather than the parent of the
  // working directory that the table rows give.
  EXPECT_EQ(find_dev_checkout(std::nullopt, make_inputs({{}, std::nullopt, "/w/cwd", "/pw"}, temp.path())),
            fs::path("."));
}

TEST(RuntimeDir, IsBesideTheExecutable) {
  // The runtime folder is the executable's parent joined with "runtime"; with no executable there
  // is none.
  EXPECT_EQ(runtime_dir(make_inputs({{}, "/opt/corvane/corvane", "/", "/"}, "/")), fs::path("/opt/corvane/runtime"));
  EXPECT_EQ(runtime_dir(make_inputs({{}, std::nullopt, "/", "/"}, "/")), std::nullopt);
  // The running program: this test executable's own directory.
  EXPECT_EQ(runtime_dir(), fs::read_symlink("/proc/self/exe").parent_path() / "runtime");
}

// Without arguments, data_dir caches its first answer, so changing XDG_DATA_HOME afterwards leaves
// the result as it was.
TEST(DataDir, IsCachedAndAbsoluteInTheRunningProcess) {
  const fs::path first = data_dir();
  EXPECT_TRUE(first.is_absolute());
  ::setenv("XDG_DATA_HOME", "/somewhere/else", 1);
  EXPECT_EQ(data_dir(), first);
}

}  // namespace
}  // namespace corvane
