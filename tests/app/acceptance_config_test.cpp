/*
 * Drives parse_acceptance through a table of cases, each built from arguments, environment
 * variables and a prepared directory. Each case must end off, on with the expected phase, or
 * refused with the message of the first rule it breaks. Every fixture builds its layout under a
 * canonical temporary root, and "{root}" in the variables is filled in before parsing. The lookup
 * answers only the case's own variables. Two further tests check the mode-dependent naming helpers
 * and that phase names round-trip.
 */
#include "app/acceptance_config.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace corvane::acceptance {
namespace {

namespace fs = std::filesystem;

// Each is 32 hex characters: a valid namespace, the same one in upper case, and a different valid
// one.
constexpr const char* kNamespace = "0123456789abcdef0123456789abcdef";
constexpr const char* kUpperNamespace = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kOtherNamespace = "fedcba9876543210fedcba9876543210";

// The expected refusal texts, one per rule; results are compared exactly, so a changed message in
// the parser must be changed here too.
constexpr const char* kOnePhase = "Acceptance requires one phase, CORVANE_ACCEPTANCE=1 and an isolated namespace.";
constexpr const char* kUnknownPhase = "Unknown acceptance phase.";
constexpr const char* kNeedsNamespace = "Acceptance requires a vault namespace.";
constexpr const char* kBadNamespace = "Acceptance namespace must be 32 hexadecimal characters.";
constexpr const char* kNeedsDirectory = "Acceptance requires an isolated data directory.";
constexpr const char* kBadDirectoryName = "Acceptance data directory must be absolute and match its namespace.";
constexpr const char* kNotCreated = "Acceptance directory has not been created by the harness.";
constexpr const char* kNotReal = "Acceptance directory must be a real directory.";
constexpr const char* kNoMarker = "Acceptance directory is missing its ownership marker.";
constexpr const char* kBadMarker = "Invalid acceptance ownership marker.";
constexpr const char* kForeign = "Acceptance directory belongs to another namespace.";
constexpr const char* kUnresolvable = "Cannot resolve acceptance directory.";

// The directory name carries the namespace exactly as written, so its letter case follows the
// namespace.
std::string dir_name(const std::string& namespace_id) { return "corvane-acceptance-" + namespace_id; }

// Binary mode writes the content byte for byte, so a marker given "\n" really holds the line end.
void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// A harness-prepared directory: correctly named, with a marker holding the namespace.
fs::path prepare(const fs::path& root, const std::string& namespace_id = kNamespace) {
  const fs::path directory = root / dir_name(namespace_id);
  fs::create_directory(directory);
  write_file(directory / ".acceptance-namespace", namespace_id);
  return directory;
}

// The marker of the directory that prepare builds for kNamespace.
fs::path marker_of(const fs::path& root) { return root / dir_name(kNamespace) / ".acceptance-namespace"; }

// Creates `count` nested directories below `parent` and answers the deepest one and the
// relative path that leads there.
std::pair<int, std::string> make_chain(int parent, int count) {
  // Twelve 200-character segments make a relative chain of 2411 bytes; two such chains resolved in
  // full exceed PATH_MAX (4096 on Linux).
  const std::string segment(200, 'd');
  // The parent is duplicated so that closing the previous level inside the loop never closes the
  // caller's descriptor.
  int fd = ::dup(parent);
  std::string chain;
  for (int i = 0; i < count; ++i) {
    ::mkdirat(fd, segment.c_str(), 0700);
    // Each level is opened relative to the one before, so no path handed to the kernel grows long;
    // a failure leaves a negative descriptor, which the caller's ASSERT_GE on the deepest one
    // catches.
    const int next = ::openat(fd, segment.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
    chain += (chain.empty() ? "" : "/") + segment;
  }
  // The caller owns the returned descriptor and must close it.
  return {fd, chain};
}

// A correctly named directory reached through two symbolic links whose resolved path is
// longer than PATH_MAX: every lookup works, but it has no canonical form.
void prepare_unresolvable(const fs::path& root) {
  const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // "deep" leads from the root to the end of the first chain, and "more" leads from there to the
  // end of the second. So {root}/deep/more/<name> is a short path, but its resolved form is over
  // 4800 bytes.
  auto [middle, first] = make_chain(root_fd, 12);
  auto [deepest, second] = make_chain(middle, 12);
  // ASSERT_* in a void helper returns only from the helper; the test body checks HasFatalFailure
  // after the fixture runs.
  ASSERT_GE(deepest, 0);
  ASSERT_EQ(::symlinkat(first.c_str(), root_fd, "deep"), 0);
  ASSERT_EQ(::symlinkat(second.c_str(), middle, "more"), 0);
  ASSERT_EQ(::mkdirat(deepest, dir_name(kNamespace).c_str(), 0700), 0);
  const int directory = ::openat(deepest, dir_name(kNamespace).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int marker = ::openat(directory, ".acceptance-namespace", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  // Exactly the 32 namespace characters, with no line end, so the marker is valid and only
  // resolving the directory fails.
  ASSERT_EQ(::write(marker, kNamespace, 32), 32);
  for (int fd : {marker, directory, deepest, middle, root_fd}) ::close(fd);
}

// Off expects a successful parse with no config, On one with a config, and Refused an error.
enum class Outcome { Off, On, Refused };

struct Case {
  std::string name;
  std::vector<std::string> arguments;
  // Only the first "{root}" in a value is replaced.
  std::map<std::string, std::string> environment;  // "{root}" stands for the fixture root
  std::function<void(const fs::path& root)> prepare_fixture;
  Outcome outcome;
  std::string message;  // the refusal, or the expected phase name when on
  // Empty means the accepted directory lies directly below the root.
  std::string canonical_parent = "";  // where an accepted directory really is, below the root
};

// A full valid set of the three variables for one namespace; a fixture must prepare that same
// namespace for the case to be accepted.
std::map<std::string, std::string> valid_environment(const std::string& namespace_id = kNamespace) {
  return {{"CORVANE_ACCEPTANCE", "1"},
          {"CORVANE_ACCEPTANCE_NAMESPACE", namespace_id},
          {"CORVANE_DATA_DIR", "{root}/" + dir_name(namespace_id)}};
}

// Both take the map by value, so each case edits its own copy; with adds or replaces a variable,
// and without removes one.
std::map<std::string, std::string> with(std::map<std::string, std::string> environment, const std::string& key,
                                        const std::string& value) {
  environment[key] = value;
  return environment;
}

std::map<std::string, std::string> without(std::map<std::string, std::string> environment, const std::string& key) {
  environment.erase(key);
  return environment;
}

const std::vector<std::string> kFull = {"/usr/bin/corvane", "--acceptance=full"};
// kNothing leaves the root empty; kPrepared builds a valid directory and marker for kNamespace.
const auto kNothing = [](const fs::path&) {};
const auto kPrepared = [](const fs::path& root) { prepare(root); };

// Most cases break one rule and keep the rest valid. Cases named "...Before..." break two rules
// and fix which one the parser reports first.
std::vector<Case> cases() {
  return {
      // Off: no signal at all, or only the data directory.
      {"NoSignals", {"/usr/bin/corvane"}, {}, kNothing, Outcome::Off, ""},
      {"DataDirAlone", {"/usr/bin/corvane"}, {{"CORVANE_DATA_DIR", "/tmp/x"}}, kNothing, Outcome::Off, ""},
      {"LookalikeArguments", {"/usr/bin/corvane", "--acceptance", "-acceptance=full", "--Acceptance=full"}, {},
       kNothing, Outcome::Off, ""},
      {"InvalidUtf8VariablesAreAbsent", {"/usr/bin/corvane"},
       {{"CORVANE_ACCEPTANCE", "1\xff"}, {"CORVANE_ACCEPTANCE_NAMESPACE", "\xc3"}}, kNothing, Outcome::Off, ""},
      // Rule 3: a variable without the argument.
      {"SwitchZeroWithoutArgument", {"/usr/bin/corvane"}, {{"CORVANE_ACCEPTANCE", "0"}}, kNothing, Outcome::Refused,
       kOnePhase},
      {"EmptySwitchCountsAsPresent", {"/usr/bin/corvane"}, {{"CORVANE_ACCEPTANCE", ""}}, kNothing, Outcome::Refused,
       kOnePhase},
      {"NamespaceWithoutArgument", {"/usr/bin/corvane"}, {{"CORVANE_ACCEPTANCE_NAMESPACE", kNamespace}}, kNothing,
       Outcome::Refused, kOnePhase},
      // Rule 4: exactly one argument and CORVANE_ACCEPTANCE exactly "1".
      {"TwoPhaseArguments", {"/usr/bin/corvane", "--acceptance=full", "--acceptance=full"}, valid_environment(),
       kPrepared, Outcome::Refused, kOnePhase},
      {"SwitchWithTrailingSpace", kFull, with(valid_environment(), "CORVANE_ACCEPTANCE", "1 "), kPrepared,
       Outcome::Refused, kOnePhase},
      {"SwitchZeroOne", kFull, with(valid_environment(), "CORVANE_ACCEPTANCE", "01"), kPrepared, Outcome::Refused,
       kOnePhase},
      {"SwitchUnset", kFull, without(valid_environment(), "CORVANE_ACCEPTANCE"), kPrepared, Outcome::Refused,
       kOnePhase},
      {"SwitchNotUtf8", kFull, with(valid_environment(), "CORVANE_ACCEPTANCE", "1\x80"), kPrepared,
       Outcome::Refused, kOnePhase},
      // Rule 5: the phase name, exactly.
      {"EmptyPhase", {"/usr/bin/corvane", "--acceptance="}, valid_environment(), kPrepared, Outcome::Refused,
       kUnknownPhase},
      {"CapitalisedPhase", {"/usr/bin/corvane", "--acceptance=Full"}, valid_environment(), kPrepared,
       Outcome::Refused, kUnknownPhase},
      {"PhaseWithInvalidUtf8", {"/usr/bin/corvane", "--acceptance=full\xff"}, valid_environment(), kPrepared,
       Outcome::Refused, kUnknownPhase},
      {"PhaseErrorBeforeMissingNamespace", {"/usr/bin/corvane", "--acceptance=nope"},
       {{"CORVANE_ACCEPTANCE", "1"}}, kNothing, Outcome::Refused, kUnknownPhase},
      // Rule 6.
      {"NamespaceMissing", kFull, without(valid_environment(), "CORVANE_ACCEPTANCE_NAMESPACE"), kPrepared,
       Outcome::Refused, kNeedsNamespace},
      {"NamespaceNotUtf8", kFull, with(valid_environment(), "CORVANE_ACCEPTANCE_NAMESPACE", "\xfe"), kPrepared,
       Outcome::Refused, kNeedsNamespace},
      {"MissingNamespaceBeforeMissingDirectory", kFull, {{"CORVANE_ACCEPTANCE", "1"}}, kNothing, Outcome::Refused,
       kNeedsNamespace},
      // Rule 7.
      {"NamespaceTooShort", kFull, valid_environment(std::string(kNamespace).substr(1)), kNothing, Outcome::Refused,
       kBadNamespace},
      {"NamespaceTooLong", kFull, valid_environment(std::string(kNamespace) + "0"), kNothing, Outcome::Refused,
       kBadNamespace},
      {"NamespaceNotHex", kFull, valid_environment("g123456789abcdef0123456789abcdef"), kNothing, Outcome::Refused,
       kBadNamespace},
      {"NamespaceEmpty", kFull, with(valid_environment(), "CORVANE_ACCEPTANCE_NAMESPACE", ""), kNothing,
       Outcome::Refused, kBadNamespace},
      // Rule 8.
      {"DataDirMissing", kFull, without(valid_environment(), "CORVANE_DATA_DIR"), kPrepared, Outcome::Refused,
       kNeedsDirectory},
      {"DataDirNotUtf8", kFull, with(valid_environment(), "CORVANE_DATA_DIR", "/tmp/\xff"), kPrepared,
       Outcome::Refused, kNeedsDirectory},
      // Rule 9.
      {"RelativeDataDir", kFull, with(valid_environment(), "CORVANE_DATA_DIR", dir_name(kNamespace)), kPrepared,
       Outcome::Refused, kBadDirectoryName},
      {"OtherNamespacesDirectory", kFull,
       with(valid_environment(), "CORVANE_DATA_DIR", "{root}/" + dir_name(kOtherNamespace)),
       [](const fs::path& root) { prepare(root, kOtherNamespace); }, Outcome::Refused, kBadDirectoryName},
      {"DirectoryNameInOtherLetterCase", kFull,
       with(valid_environment(kUpperNamespace), "CORVANE_DATA_DIR", "{root}/" + dir_name(kNamespace)),
       [](const fs::path& root) {
         // The directory name uses the lower-case namespace while the variables and the marker use
         // upper case, so the name must match the namespace in case as well.
         fs::create_directory(root / dir_name(kNamespace));
         write_file(root / dir_name(kNamespace) / ".acceptance-namespace", kUpperNamespace);
       },
       Outcome::Refused, kBadDirectoryName},
      {"RootDirectory", kFull, with(valid_environment(), "CORVANE_DATA_DIR", "/"), kNothing, Outcome::Refused,
       kBadDirectoryName},
      {"EndsInDot", kFull, with(valid_environment(), "CORVANE_DATA_DIR", "{root}/" + dir_name(kNamespace) + "/."),
       kPrepared, Outcome::Refused, kBadDirectoryName},
      {"EndsInDotDot", kFull,
       with(valid_environment(), "CORVANE_DATA_DIR", "{root}/" + dir_name(kNamespace) + "/x/.."), kPrepared,
       Outcome::Refused, kBadDirectoryName},
      {"TwoTrailingSlashes", kFull,
       with(valid_environment(), "CORVANE_DATA_DIR", "{root}/" + dir_name(kNamespace) + "//"), kPrepared,
       Outcome::Refused, kBadDirectoryName},
      // Rule 10.
      {"DirectoryNotCreated", kFull, valid_environment(), kNothing, Outcome::Refused, kNotCreated},
      // Rule 11.
      {"SymlinkToCorrectlyNamedDirectory", kFull,
       with(valid_environment(), "CORVANE_DATA_DIR", "{root}/link/" + dir_name(kNamespace)),
       [](const fs::path& root) {
         // The variable names a correctly named symbolic link to a fully prepared real directory;
         // the case expects refusal because the last component is a link.
         fs::create_directory(root / "real");
         const fs::path real = prepare(root / "real");
         fs::create_directory(root / "link");
         fs::create_directory_symlink(real, root / "link" / dir_name(kNamespace));
       },
       Outcome::Refused, kNotReal},
      {"SymlinkWithTrailingSlash", kFull,
       with(valid_environment(), "CORVANE_DATA_DIR", "{root}/link/" + dir_name(kNamespace) + "/"),
       [](const fs::path& root) {
         // With the trailing slash a path lookup follows the link; the case expects the link to be
         // refused all the same.
         const fs::path real = prepare(root);
         fs::create_directory(root / "link");
         fs::create_directory_symlink(real, root / "link" / dir_name(kNamespace));
       },
       Outcome::Refused, kNotReal},
      {"PlainFileInsteadOfDirectory", kFull, valid_environment(),
       [](const fs::path& root) { write_file(root / dir_name(kNamespace), kNamespace); }, Outcome::Refused,
       kNotReal},
      // Rule 12.
      {"MarkerMissing", kFull, valid_environment(),
       [](const fs::path& root) { fs::create_directory(root / dir_name(kNamespace)); }, Outcome::Refused, kNoMarker},
      // Rule 13.
      {"MarkerWithLineEnd", kFull, valid_environment(),
       [](const fs::path& root) {
         prepare(root);
         // Overwrites the marker prepare wrote; the marker must hold exactly the 32 characters, so
         // the added line end is refused.
         write_file(marker_of(root), std::string(kNamespace) + "\n");
       },
       Outcome::Refused, kBadMarker},
      {"MarkerTooShort", kFull, valid_environment(),
       [](const fs::path& root) {
         prepare(root);
         // Overwrites the marker with the namespace less its first character, 31 characters, which
         // is refused as a bad marker rather than a foreign one.
         write_file(marker_of(root), std::string(kNamespace).substr(1));
       },
       Outcome::Refused, kBadMarker},
      {"MarkerIsDirectory", kFull, valid_environment(),
       [](const fs::path& root) {
         // create_directories makes the namespace directory and a directory where the marker file
         // belongs.
         fs::create_directories(marker_of(root));
       },
       Outcome::Refused, kBadMarker},
      {"MarkerIsSymlinkToValidFile", kFull, valid_environment(),
       [](const fs::path& root) {
         fs::create_directory(root / dir_name(kNamespace));
         write_file(root / "elsewhere", kNamespace);
         // The link's target holds the right namespace, yet the case expects kBadMarker, so a
         // marker reached through a link is refused.
         fs::create_symlink(root / "elsewhere", marker_of(root));
       },
       Outcome::Refused, kBadMarker},
      {"MarkerIsFifo", kFull, valid_environment(),
       [](const fs::path& root) {
         fs::create_directory(root / dir_name(kNamespace));
         // A FIFO would block a plain read until a writer appears; the case expects a prompt
         // kBadMarker instead.
         ASSERT_EQ(::mkfifo(marker_of(root).c_str(), 0600), 0);
       },
       Outcome::Refused, kBadMarker},
      // Rule 14.
      {"MarkerOfAnotherNamespace", kFull, valid_environment(),
       [](const fs::path& root) {
         prepare(root);
         write_file(marker_of(root), kOtherNamespace);
       },
       Outcome::Refused, kForeign},
      {"MarkerInOtherLetterCase", kFull, valid_environment(),
       [](const fs::path& root) {
         prepare(root);
         // The marker differs from the variable only in letter case and is refused as foreign, so
         // the marker is compared exactly.
         write_file(marker_of(root), kUpperNamespace);
       },
       Outcome::Refused, kForeign},
      // Rule 15.
      {"NoCanonicalForm", kFull,
       with(valid_environment(), "CORVANE_DATA_DIR", "{root}/deep/more/" + dir_name(kNamespace)), prepare_unresolvable,
       Outcome::Refused, kUnresolvable},
      // On.
      {"AcceptedFull", kFull, valid_environment(), kPrepared, Outcome::On, "full"},
      {"AcceptedSignedOut", {"/usr/bin/corvane", "--acceptance=signed-out"}, valid_environment(), kPrepared,
       Outcome::On, "signed-out"},
      {"AcceptedRelaunch", {"/usr/bin/corvane", "--acceptance=relaunch"}, valid_environment(), kPrepared,
       Outcome::On, "relaunch"},
      {"AcceptedCleanupAmongOtherArguments", {"/usr/bin/corvane", "x", "--acceptance=cleanup", "y"},
       valid_environment(), kPrepared, Outcome::On, "cleanup"},
      {"PhaseInProgramPath", {"--acceptance=full"}, valid_environment(), kPrepared, Outcome::On, "full"},
      {"UpperCaseNamespace", kFull, valid_environment(kUpperNamespace),
       [](const fs::path& root) { prepare(root, kUpperNamespace); }, Outcome::On, "full"},
      {"OneTrailingSlash", kFull,
       with(valid_environment(), "CORVANE_DATA_DIR", "{root}/" + dir_name(kNamespace) + "/"), kPrepared,
       Outcome::On, "full"},
      {"ThroughLinkedParent", kFull,
       with(valid_environment(), "CORVANE_DATA_DIR", "{root}/alias/" + dir_name(kNamespace)),
       [](const fs::path& root) {
         // Only a parent is a link, which is accepted; canonical_parent "real" expects the
         // resolved directory under real rather than alias.
         fs::create_directory(root / "real");
         prepare(root / "real");
         fs::create_directory_symlink(root / "real", root / "alias");
       },
       Outcome::On, "full", "real"},
  };
}

// Replaces only the first "{root}"; every value in the table uses it at most once.
std::string fill_root(std::string value, const std::string& root) {
  const std::string placeholder = "{root}";
  if (auto at = value.find(placeholder); at != std::string::npos) value.replace(at, placeholder.size(), root);
  return value;
}

// gtest finds this PrintTo by argument-dependent lookup and prints a failing parameter as its case
// name instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class AcceptanceRules : public ::testing::TestWithParam<Case> {};

TEST_P(AcceptanceRules, DecideTheModeByTheFirstRuleBroken) {
  const Case& c = GetParam();
  test::TempDir temp;
  // The fixture root is canonical, so an accepted directory's canonical form is predictable.
  const fs::path root = fs::canonical(temp.path());
  c.prepare_fixture(root);
  // A fixture's ASSERT_* only leaves the lambda; stopping here keeps a failed setup from being
  // reported as a wrong parse result.
  if (HasFatalFailure()) return;

  std::map<std::string, std::string> environment;
  for (const auto& [key, value] : c.environment) environment[key] = fill_root(value, root.string());
  // A variable missing from the map reads as unset, while an empty value is present, as
  // EmptySwitchCountsAsPresent needs.
  const auto lookup = [&](const char* name) -> std::optional<std::string> {
    auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };

  // The error holds a refusal, an empty optional means acceptance is off, and a filled optional
  // holds the accepted configuration.
  const AcceptanceResult result = parse_acceptance(c.arguments, lookup);
  switch (c.outcome) {
    case Outcome::Off:
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_FALSE(result->has_value());
      break;
    case Outcome::Refused:
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.message);
      break;
    case Outcome::On: {
      ASSERT_TRUE(result.has_value()) << result.error();
      ASSERT_TRUE(result->has_value());
      const AcceptanceConfig& config = **result;
      // The namespace is compared as given in the variable, so UpperCaseNamespace expects
      // upper-case names in the service and the directory.
      const std::string namespace_id = environment.at("CORVANE_ACCEPTANCE_NAMESPACE");
      EXPECT_EQ(config.namespace_id, namespace_id);
      EXPECT_EQ(phase_name(config.phase), c.message);
      EXPECT_EQ(config.vault_service, "Corvane.acceptance." + namespace_id);
      // The expected directory is the resolved one: without the slash for OneTrailingSlash, and
      // under real rather than alias for ThroughLinkedParent.
      EXPECT_EQ(config.data_directory, (root / c.canonical_parent / dir_name(namespace_id)).lexically_normal());
      break;
    }
  }
}

// Each case name becomes the test name, so names must stay unique and use only letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Table, AcceptanceRules, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// Off, both helpers return the name unchanged; on, one prefixes and the other suffixes the
// namespace exactly as stored, upper case here.
TEST(AcceptanceNames, DependOnTheMode) {
  const std::optional<AcceptanceConfig> off;
  const std::optional<AcceptanceConfig> on =
      AcceptanceConfig{kUpperNamespace, "/tmp/x", "Corvane.acceptance." + std::string(kUpperNamespace),
                       AcceptancePhase::Full};
  EXPECT_EQ(acceptance_namespaced(off, "intruder"), "intruder");
  EXPECT_EQ(acceptance_namespaced(on, "intruder"), "acceptance-" + std::string(kUpperNamespace) + "-intruder");
  EXPECT_EQ(acceptance_service_name(off, "Corvane Broker Connections"), "Corvane Broker Connections");
  EXPECT_EQ(acceptance_service_name(on, "Corvane Broker Connections"),
            "Corvane Broker Connections.acceptance." + std::string(kUpperNamespace));
}

// Every phase maps to a name and back; "signed_out" with an underscore is not accepted as an
// alias.
TEST(AcceptancePhases, RoundTripTheirNames) {
  for (auto phase : {AcceptancePhase::SignedOut, AcceptancePhase::Full, AcceptancePhase::Relaunch,
                     AcceptancePhase::Cleanup}) {
    EXPECT_EQ(phase_from_name(phase_name(phase)), phase);
  }
  EXPECT_EQ(phase_from_name("signed_out"), std::nullopt);
}

}  // namespace
}  // namespace corvane::acceptance
