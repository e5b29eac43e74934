// The core's environment is rebuilt from a short list, whatever the host has.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/core_environment.hpp"
#include "support/temp_dir.hpp"

namespace corvane::core {
namespace {

using Entries = std::vector<EnvironmentEntry>;

TEST(CoreEnvironment, TableOfHostEnvironments) {
  test::TempDir root;
  // Each expected list ends with these five entries in this order, after whatever the host
  // contributed. The data directory value matches the "/data/dir" passed to build_core_environment
  // below.
  const auto fixed_tail = [&](Entries head) {
    head.insert(head.end(), {{"CORVANE_DATA_DIR", "/data/dir"},
                             {"PYTHONDONTWRITEBYTECODE", "1"},
                             {"PYTHONNOUSERSITE", "1"},
                             {"CORVANE_EPHEMERAL_PORT", "1"},
                             {"CORVANE_VAULT_MANAGED", "1"}});
    return head;
  };
  struct Case {
    const char* name;
    Entries host;
    std::optional<std::string> home;
    Entries expected;
  };
  // The first case shows that the output order is set by the builder, not the host: host TMPDIR,
  // TMP, TEMP come out as TEMP, TMP, TMPDIR after PATH and the home pair. The proxy, repo and
  // Windows variables are dropped. A home value fills both HOME and USERPROFILE. A host "Path" is
  // emitted as "PATH" unless an exact "PATH" exists. An empty PATH is kept, while empty temp
  // variables are dropped.
  const std::vector<Case> cases = {
      {"the full table, in order",
       {{"TMPDIR", "/t3"}, {"TMP", "/t2"}, {"TEMP", "/t1"}, {"PATH", "/bin"}, {"http_proxy", "http://proxy"},
        {"CORVANE_REPO", "/src"}, {"SYSTEMROOT", "C:\\Windows"}, {"WINDIR", "C:\\Windows"}},
       "/home/u",
       fixed_tail({{"PATH", "/bin"},
                   {"HOME", "/home/u"},
                   {"USERPROFILE", "/home/u"},
                   {"TEMP", "/t1"},
                   {"TMP", "/t2"},
                   {"TMPDIR", "/t3"}})},
      {"a host with only Path", {{"Path", "/usr/bin"}}, std::nullopt, fixed_tail({{"PATH", "/usr/bin"}})},
      {"the exact name wins over another case", {{"path", "/a"}, {"PATH", "/b"}}, std::nullopt,
       fixed_tail({{"PATH", "/b"}})},
      {"an empty PATH is passed, an empty TMPDIR is not", {{"PATH", ""}, {"TMPDIR", ""}, {"TEMP", ""}}, std::nullopt,
       fixed_tail({{"PATH", ""}})},
      {"no PATH at all", {{"LANG", "C"}}, "/h", fixed_tail({{"HOME", "/h"}, {"USERPROFILE", "/h"}})},
  };
  for (const auto& c : cases) {
    // Nothing is created under root here, so no site-packages exists and no expected list carries
    // a PYTHONPATH entry.
    const auto built = build_core_environment({c.host, c.home, "/data/dir", root.path()});
    EXPECT_EQ(built, c.expected) << c.name;
  }
}

TEST(CoreEnvironment, PythonPathWhenSitePackagesIsThereInAnyForm) {
  // Each kind gets its own TempDir so the entry made for one kind is not seen by the next.
  for (const auto* kind : {"none", "directory", "file", "dangling link"}) {
    test::TempDir root;
    const auto site = root.path() / "site-packages";
    if (std::string(kind) == "directory") std::filesystem::create_directory(site);
    if (std::string(kind) == "file") std::ofstream(site) << "x";
    // The link points at a path that does not exist, so a check that follows links would find
    // nothing; PYTHONPATH is still expected, so the entry's own presence is what counts.
    if (std::string(kind) == "dangling link") std::filesystem::create_symlink(root.path() / "missing", site);
    const auto built = build_core_environment({{}, std::nullopt, "/d", root.path()});
    // When PYTHONPATH is added it is the last entry, after the fixed tail.
    const bool has_path = !built.empty() && built.back().first == "PYTHONPATH";
    EXPECT_EQ(has_path, std::string(kind) != "none") << kind;
    if (has_path) {
      // The value is root and its site-packages joined by ':', for example
      // "/tmp/r:/tmp/r/site-packages".
      EXPECT_EQ(built.back().second, root.path().string() + ":" + site.string()) << kind;
    }
  }
}

}  // namespace
}  // namespace corvane::core
