/*
 * Tests the check that a bundled runtime directory matches its seal before the core program is
 * launched. verify_sealed_runtime and verify_sealed_runtime_with_digest return a launch spec or a
 * fatal LaunchError, and each case compares that error's message. Most cases copy the built
 * runtime into a temporary directory, alter it before or after resealing it with
 * test::seal_runtime, and verify it against the SHA-256 of the seal just written, so the outcome
 * depends only on the alteration. The embedded digest check, seal entry paths, streamed file
 * hashing and the seal tool are tested one at a time. One test installs a file log sink once per
 * process and reads app.log back to see containment refusals.
 */
#include "core/runtime/runtime_trust.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/paths.hpp"
#include "core/runtime/runtime_seal_digest.hpp"
#include "log/file_logger.hpp"
#include "support/sealed_runtime.hpp"
#include "support/temp_dir.hpp"

namespace corvane::core {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Messages shared by several cases; they must match the verifier's text exactly, because outcome
// reduces every result to a string.
constexpr std::string_view kInventoryChanged = "Bundled runtime resource inventory changed.";
constexpr std::string_view kFileChanged = "Bundled runtime file was changed.";
constexpr std::string_view kEscapes = "Runtime symlink escapes or differs from the sealed payload.";
constexpr std::string_view kIntegrity = "The bundled research runtime failed an integrity check. Reinstall Corvane.";

// Reduces a result to one comparable string: "ok" on success, otherwise the error message; every
// failure must also be marked fatal, so a non-fatal error fails the test even when its message
// matches.
std::string outcome(const std::expected<CoreLaunchSpec, LaunchError>& result) {
  if (result) return "ok";
  EXPECT_TRUE(result.error().fatal);
  return result.error().message;
}

// The digest compiled into the build must be 64 characters and equal the SHA-256 hex of
// runtime-seal.json in the built runtime directory.
TEST(RuntimeTrust, BuildCarriesTheDigestOfTheLaidOutSeal) {
  const auto digest = embedded_runtime_seal_digest();
  ASSERT_EQ(digest.size(), 64u);
  EXPECT_EQ(digest, test::sha256_file_hex(test::built_runtime_dir() / "runtime-seal.json"));
}

TEST(RuntimeTrust, AcceptsTheBuiltRuntimeWithCanonicalProgramAndExactArguments) {
  test::TempDir temp;
  const auto runtime = temp.path() / "runtime";
  test::copy_built_runtime(runtime);
  // Reached through a link, the program is still named by its final path.
  fs::create_symlink(runtime, temp.path() / "via-link");
  // Ids that are empty, look like a flag, or hold a space and a newline are each passed through as
  // the single argument after --launch-id, unsplit and unquoted.
  for (const std::string launch_id : {"demo", "", "--launch-id", "a b\nc"}) {
    const auto result = verify_sealed_runtime(temp.path() / "via-link", launch_id);
    ASSERT_TRUE(result) << result.error().message;
    // The program path is canonical, so it names runtime/corvaned/corvaned and not a path through
    // via-link.
    EXPECT_EQ(result->program, fs::canonical(runtime / "corvaned" / "corvaned"));
    EXPECT_EQ(result->args, (std::vector<std::string>{"--launch-id", launch_id}));
  }
  // The runtime beside the running binary is the one the build sealed.
  const auto beside = runtime_dir();
  ASSERT_TRUE(beside);
  // This overload takes no digest, so the real runtime is checked against the digest compiled into
  // the build.
  const auto built = verify_sealed_runtime(*beside, "x");
  EXPECT_TRUE(built) << built.error().message;
}

// A copy of the built runtime with a few more resources, resealed, checked against
// the digest of its own seal.
struct TamperCase {
  const char* name;
  // Changes made here are written into the seal, so they test what a sealed payload may
  // legitimately hold.
  std::function<void(const fs::path& runtime)> before_seal;
  // Changes made here happen after the digest is taken, so they model tampering with an installed
  // runtime.
  std::function<void(const fs::path& runtime)> after_seal;
  // Either "ok" or the exact fatal message produced by outcome.
  std::string_view expected;
};

TEST(RuntimeTrust, TamperMatrix) {
  const auto nothing = [](const fs::path&) {};
  // Empty directories are not inventory ("ok"), and a file named runtime-seal.json is special only
  // at the top: a copy in data/ counts as an unknown file unless it was sealed there.
  const std::vector<TamperCase> cases = {
      {"untouched", nothing, nothing, "ok"},
      {"new file in a subdirectory", nothing,
       [](const fs::path& r) { write_file(r / "data/nested/new.txt", "x"); }, kInventoryChanged},
      {"new file at the top", nothing, [](const fs::path& r) { write_file(r / "extra", ""); }, kInventoryChanged},
      {"sealed file removed", nothing, [](const fs::path& r) { fs::remove(r / "data/nested/b.txt"); },
       kInventoryChanged},
      {"new empty directory", nothing, [](const fs::path& r) { fs::create_directories(r / "data/empty/deeper"); },
       "ok"},
      {"white space added to the seal", nothing,
       [](const fs::path& r) { write_file(r / "runtime-seal.json", read_file(r / "runtime-seal.json") + "\n"); },
       "Bundled runtime manifest was changed."},
      {"sealed file changed", nothing, [](const fs::path& r) { write_file(r / "data/a.txt", "changed"); },
       kFileChanged},
      {"sealed file replaced by a link to identical bytes", nothing,
       [](const fs::path& r) {
         // The bytes are identical, but a link where a regular file was sealed is still refused as
         // a changed file, so the check looks at the file's kind as well as its content.
         write_file(r.parent_path() / "same.txt", read_file(r / "data/a.txt"));
         fs::remove(r / "data/a.txt");
         fs::create_symlink(r.parent_path() / "same.txt", r / "data/a.txt");
       },
       kFileChanged},
      {"sealed file replaced by a directory", nothing,
       [](const fs::path& r) {
         // A directory at a sealed file's path, holding a new file, is reported as an inventory
         // change rather than a content change.
         fs::remove(r / "data/a.txt");
         fs::create_directory(r / "data/a.txt");
         write_file(r / "data/a.txt/inner", "");
       },
       kInventoryChanged},
      {"FIFO at a sealed path", nothing,
       [](const fs::path& r) {
         // A FIFO is not a regular file, so hashing refuses it with the changed-file message
         // rather than blocking on a read.
         fs::remove(r / "data/a.txt");
         ASSERT_EQ(::mkfifo((r / "data/a.txt").c_str(), 0600), 0);
       },
       kFileChanged},
      {"sealed link kept", [](const fs::path& r) { fs::create_symlink("a.txt", r / "data/link"); }, nothing, "ok"},
      {"sealed link retargeted",
       [](const fs::path& r) { fs::create_symlink("a.txt", r / "data/link"); },
       [](const fs::path& r) {
         // The new target lies inside the runtime, yet because it differs from the sealed target
         // it gets the same message as an escape.
         fs::remove(r / "data/link");
         fs::create_symlink("nested/b.txt", r / "data/link");
       },
       kEscapes},
      {"sealed link replaced by a file", [](const fs::path& r) { fs::create_symlink("a.txt", r / "data/link"); },
       [](const fs::path& r) {
         // A regular file where a link was sealed is reported as a changed link.
         fs::remove(r / "data/link");
         write_file(r / "data/link", "");
       },
       "Runtime symlink was changed."},
      {"sealed link climbing out of the runtime",
       [](const fs::path& r) {
         // From data/out, ../../ climbs past runtime/ into the temporary directory, so the target
         // resolves outside the runtime; the seal tool accepts this relative link, but the
         // verifier refuses it.
         write_file(r.parent_path() / "outside.txt", "outside");
         fs::create_symlink("../../outside.txt", r / "data/out");
       },
       nothing, kEscapes},
      {"dangling sealed link", [](const fs::path& r) { fs::create_symlink("missing.txt", r / "data/dangling"); },
       nothing, "Broken runtime symlink."},
      {"name holding a backslash", nothing, [](const fs::path& r) { write_file(r / "data/a\\b", ""); },
       "Invalid runtime resource path."},
      {"name that is not UTF-8", nothing, [](const fs::path& r) { write_file(r / "data/\xff", ""); },
       "Invalid runtime resource path."},
      {"unsealed seal file in a subdirectory", nothing,
       [](const fs::path& r) { write_file(r / "data/runtime-seal.json", read_file(r / "runtime-seal.json")); },
       kInventoryChanged},
      {"sealed seal-named file in a subdirectory",
       [](const fs::path& r) { write_file(r / "data/runtime-seal.json", "{}"); }, nothing, "ok"},
      {"seal removed", nothing, [](const fs::path& r) { fs::remove(r / "runtime-seal.json"); },
       "Bundled runtime seal is missing."},
      {"seal replaced by a directory", nothing,
       [](const fs::path& r) {
         // The seal must be a regular file; a directory, a link to identical bytes elsewhere, or a
         // FIFO at its path all give "Invalid bundled runtime seal.".
         fs::remove(r / "runtime-seal.json");
         fs::create_directory(r / "runtime-seal.json");
       },
       "Invalid bundled runtime seal."},
      {"seal replaced by a link to itself elsewhere", nothing,
       [](const fs::path& r) {
         // The moved seal keeps the same bytes, so the refusal comes from following no link rather
         // than from a digest mismatch.
         fs::rename(r / "runtime-seal.json", r.parent_path() / "seal.json");
         fs::create_symlink(r.parent_path() / "seal.json", r / "runtime-seal.json");
       },
       "Invalid bundled runtime seal."},
      {"seal replaced by a FIFO", nothing,
       [](const fs::path& r) {
         fs::remove(r / "runtime-seal.json");
         ASSERT_EQ(::mkfifo((r / "runtime-seal.json").c_str(), 0600), 0);
       },
       "Invalid bundled runtime seal."},
      {"core folder missing", nothing, [](const fs::path& r) { fs::remove_all(r / "corvaned"); },
       "The bundled research runtime is missing. Reinstall Corvane."},
      {"core executable missing", nothing, [](const fs::path& r) { fs::remove(r / "corvaned/corvaned"); },
       "A compatible Python runtime was not found. Reinstall Corvane."},
      {"core executable linked outside", nothing,
       [](const fs::path& r) {
         // The program checks answer here with the generic integrity message rather than the seal
         // comparison; the specific reason goes only to app.log, as the next test shows.
         fs::remove(r / "corvaned/corvaned");
         fs::create_symlink("/bin/true", r / "corvaned/corvaned");
       },
       kIntegrity},
      {"core executable is a directory", nothing,
       [](const fs::path& r) {
         fs::remove(r / "corvaned/corvaned");
         fs::create_directory(r / "corvaned/corvaned");
       },
       kIntegrity},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir temp;
    const auto runtime = temp.path() / "runtime";
    test::copy_built_runtime(runtime);
    // Every case starts with data/a.txt and data/nested/b.txt, which the cases change, remove or
    // point links at.
    write_file(runtime / "data/a.txt", "alpha");
    write_file(runtime / "data/nested/b.txt", "beta");
    c.before_seal(runtime);
    // Resealing records the copied runtime plus the before_seal changes; the digest taken next
    // plays the part of the build's embedded one.
    ASSERT_TRUE(test::seal_runtime(runtime));
    const auto digest = test::sha256_file_hex(runtime / "runtime-seal.json");
    c.after_seal(runtime);
    EXPECT_EQ(outcome(verify_sealed_runtime_with_digest(runtime, "id", digest)), c.expected);
  }
}

// The process's app.log sink, writing into a directory of this test program.
const fs::path& app_log_directory() {
  static const test::TempDir directory;
  static const bool installed = [] {
    const fs::path path = directory.path();
    // FileLogger gets a clock callback and a callback that always yields the fixed temporary
    // directory as the place for its log.
    const bool ok = log::install_sink(std::make_unique<log::FileLogger>(
        [] { return std::chrono::system_clock::now(); }, [path] { return std::optional<fs::path>(path); }));
    log::set_max_level(log::Level::Info);
    return ok;
  }();
  // Checked on every call, so each test that uses the log fails if the single install failed.
  EXPECT_TRUE(installed);
  return directory.path();
}

// The launch result carries only kIntegrity; the reason, including the resolved target of a link,
// appears only in app.log.
TEST(RuntimeTrust, ContainmentRefusalWritesItsReasonToTheAppLog) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> tamper;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"linked to /bin/true",
       [](const fs::path& r) {
         fs::remove(r / "corvaned/corvaned");
         fs::create_symlink("/bin/true", r / "corvaned/corvaned");
       },
       "runtime resolves outside the install directory: " + fs::canonical("/bin/true").string()},
      {"a directory",
       [](const fs::path& r) {
         fs::remove(r / "corvaned/corvaned");
         fs::create_directory(r / "corvaned/corvaned");
       },
       "runtime is not a regular file"},
  };
  const auto app_log = app_log_directory() / "app.log";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir temp;
    const auto runtime = temp.path() / "runtime";
    test::copy_built_runtime(runtime);
    c.tamper(runtime);
    EXPECT_EQ(outcome(verify_sealed_runtime(runtime, "id")), kIntegrity);
    // A substring search over the whole log, since app.log collects lines from every case and from
    // any earlier test in the process.
    EXPECT_NE(read_file(app_log).find(" ERROR [corvane::core] sidecar containment refused: " + c.logged + "\n"),
              std::string::npos)
        << read_file(app_log);
  }
}

TEST(RuntimeTrust, EmbeddedDigestMustBeSixtyFourHexCharacters) {
  const std::string lower(64, 'a');
  // Valid input comes back lower-cased: 64 'A' gives 64 'a', and "aB" followed by 62 'c' gives
  // "ab" followed by 62 'c'.
  EXPECT_EQ(check_embedded_seal_digest(std::string(64, 'A')).value(), lower);
  EXPECT_EQ(check_embedded_seal_digest("aB" + std::string(62, 'c')).value(), "ab" + std::string(62, 'c'));
  // Too short, too long, a non-hex 'g', and empty are all refused with the same fatal error.
  for (const auto& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g", std::string()}) {
    const auto result = check_embedded_seal_digest(bad);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (LaunchError{"This build has no valid embedded runtime seal. Reinstall Corvane.", true}));
  }
  test::TempDir temp;
  test::copy_built_runtime(temp.path() / "runtime");
  // The verifier applies the same digest check, so a malformed digest fails with this message even
  // though the runtime itself is intact.
  EXPECT_EQ(outcome(verify_sealed_runtime_with_digest(temp.path() / "runtime", "id", "xyz")),
            "This build has no valid embedded runtime seal. Reinstall Corvane.");
}

// Seals written by hand over the built runtime, each checked against its own digest.
TEST(RuntimeTrust, SealContents) {
  test::TempDir temp;
  const auto runtime = temp.path() / "runtime";
  test::copy_built_runtime(runtime);
  // A valid seal names only the core program, keyed by its relative path and carrying its real
  // digest.
  const auto sha = test::sha256_file_hex(runtime / "corvaned/corvaned");
  const auto entry = R"({"kind":"file","sha256":")" + sha + R"("})";
  const auto files = R"({"corvaned/corvaned":)" + entry + "}";
  std::string upper_sha = sha;
  // The same digest in upper case, used to show that seal digests are compared without folding
  // case.
  for (auto& c : upper_sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Case {
    const char* name;
    std::string seal;
    std::string_view expected;
  };
  // Pads the plain seal with trailing spaces to exactly size bytes; 8388608 is 8 × 1024 × 1024,
  // the largest size the verifier accepts, while 8388609 is refused.
  const auto exact_size = [&](std::size_t size) {
    std::string seal = R"({"version":1,"files":)" + files + "}";
    seal.resize(size, ' ');
    return seal;
  };
  // From these cases: duplicate top-level keys are tolerated except version and files, arrays may
  // stand for objects positionally, and a repeated path keeps its last entry.
  const std::vector<Case> cases = {
      {"plain", R"({"version":1,"files":)" + files + "}", "ok"},
      {"exactly 8 MiB", exact_size(8388608), "ok"},
      {"one byte above 8 MiB", exact_size(8388609), "Invalid bundled runtime seal."},
      {"extra top-level key", R"({"x":[1],"version":1,"x":2,"files":)" + files + "}", "ok"},
      {"positional seal", "[1," + files + "]", "ok"},
      {"positional entry", R"({"version":1,"files":{"corvaned/corvaned":["file",")" + sha + R"("]}})", "ok"},
      {"repeated path keeps its last entry",
       R"({"version":1,"files":{"corvaned/corvaned":["file","00"],"corvaned/corvaned":)" + entry + "}}", "ok"},
      {"repeated path, wrong last entry",
       R"({"version":1,"files":{"corvaned/corvaned":)" + entry + R"(,"corvaned/corvaned":["file","00"]}})",
       kFileChanged},
      {"upper-case digest", R"({"version":1,"files":{"corvaned/corvaned":["file",")" + upper_sha + R"("]}})",
       kFileChanged},
      {"version 2", R"({"version":2,"files":)" + files + "}", "Unsupported runtime manifest."},
      {"no files", R"({"version":1,"files":{}})", "Unsupported runtime manifest."},
      {"extra entry key",
       R"({"version":1,"files":{"corvaned/corvaned":{"kind":"file","sha256":")" + sha + R"(","x":1}}})",
       "Invalid bundled runtime manifest."},
      {"second version", R"({"version":1,"version":1,"files":)" + files + "}", "Invalid bundled runtime manifest."},
      {"second files", R"({"version":1,"files":)" + files + R"(,"files":)" + files + "}",
       "Invalid bundled runtime manifest."},
      {"version as float", R"({"version":1.0,"files":)" + files + "}", "Invalid bundled runtime manifest."},
      {"negative version", R"({"version":-1,"files":)" + files + "}", "Invalid bundled runtime manifest."},
      {"version above 32 bits", R"({"version":4294967296,"files":)" + files + "}",
       "Invalid bundled runtime manifest."},
      {"version as text", R"({"version":"1","files":)" + files + "}", "Invalid bundled runtime manifest."},
      {"unknown kind", R"({"version":1,"files":{"corvaned/corvaned":{"kind":"dir","sha256":"00"}}})",
       "Invalid bundled runtime manifest."},
      {"missing field", R"({"version":1,"files":{"corvaned/corvaned":{"kind":"file"}}})",
       "Invalid bundled runtime manifest."},
      {"kind twice", R"({"version":1,"files":{"corvaned/corvaned":{"kind":"file","kind":"file","sha256":"00"}}})",
       "Invalid bundled runtime manifest."},
      {"trailing text", R"({"version":1,"files":)" + files + "} x", "Invalid bundled runtime manifest."},
      {"missing files", R"({"version":1})", "Invalid bundled runtime manifest."},
      {"file sealed as a link", R"({"version":1,"files":{"corvaned/corvaned":["symlink","x"]}})",
       "Runtime symlink was changed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The seal is rewritten in place and its own hash used as the digest, so only parsing and
    // comparing the seal decide each outcome; the runtime files stay unchanged.
    write_file(runtime / "runtime-seal.json", c.seal);
    const auto digest = test::sha256_file_hex(runtime / "runtime-seal.json");
    EXPECT_EQ(outcome(verify_sealed_runtime_with_digest(runtime, "id", digest)), c.expected);
  }
}

TEST(RuntimeTrust, SealEntryPathsMustBePlainNames) {
  test::TempDir temp;
  // An empty inventory; the unsafe-path message still comes back, so the path is checked before
  // any inventory lookup.
  const RuntimeInventory inventory;
  for (const std::string path : {"", "/abs", "a//b", "./a", "a/..", "a/", "..", "."}) {
    SCOPED_TRACE(path);
    const auto result = verify_seal_entry(temp.path(), inventory, path, SealFile{"00"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Runtime manifest contains an unsafe path.");
  }
  // The inventory lists "a" but nothing exists on disk, which gives "disappeared" rather than an
  // inventory change.
  const auto gone = verify_seal_entry(temp.path(), {{"a", temp.path() / "a"}}, "a", SealFile{"00"});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Runtime resource disappeared.");
}

TEST(RuntimeTrust, HashesFilesAsAStreamAndRefusesOtherKinds) {
  test::TempDir temp;
  // 3 × 65536 + 17 = 196625 bytes, three full 65536-byte blocks plus a partial one, so a streamed
  // hash must join its reads correctly.
  const std::string big(3 * 65536 + 17, 'z');
  write_file(temp.path() / "big", big);
  EXPECT_EQ(hash_sealed_file(temp.path() / "big").value(), test::sha256_file_hex(temp.path() / "big"));
  // A missing file is a read error, unlike a FIFO, a link or a device, which each count as a
  // changed file.
  EXPECT_EQ(hash_sealed_file(temp.path() / "missing").error(), "Cannot read a sealed runtime file.");
  ASSERT_EQ(::mkfifo((temp.path() / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(hash_sealed_file(temp.path() / "fifo").error(), kFileChanged);
  // The link is not followed even though it points at a regular sealed file.
  fs::create_symlink("big", temp.path() / "link");
  EXPECT_EQ(hash_sealed_file(temp.path() / "link").error(), kFileChanged);
  EXPECT_EQ(hash_sealed_file("/dev/null").error(), kFileChanged);
}

// Each addition below makes sealing fail, matching what the verifier refuses.
TEST(RuntimeTrust, SealToolRefusesWhatTheVerifierRefuses) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> add;
  };
  const std::vector<Case> cases = {
      {"backslash", [](const fs::path& r) { write_file(r / "a\\b", ""); }},
      {"not UTF-8", [](const fs::path& r) { write_file(r / "\xfe", ""); }},
      {"FIFO", [](const fs::path& r) { ASSERT_EQ(::mkfifo((r / "fifo").c_str(), 0600), 0); }},
      {"absolute link", [](const fs::path& r) { fs::create_symlink("/etc", r / "abs"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir temp;
    const auto runtime = temp.path() / "runtime";
    test::copy_built_runtime(runtime);
    c.add(runtime);
    EXPECT_FALSE(test::seal_runtime(runtime));
  }
  // Resealing an unchanged runtime gives the same bytes.
  test::TempDir temp;
  test::copy_built_runtime(temp.path() / "runtime");
  // Sealing an unchanged copy must reproduce the built seal byte for byte, since its digest is
  // what the build embeds.
  ASSERT_TRUE(test::seal_runtime(temp.path() / "runtime"));
  EXPECT_EQ(read_file(temp.path() / "runtime/runtime-seal.json"),
            read_file(test::built_runtime_dir() / "runtime-seal.json"));
}

}  // namespace
}  // namespace corvane::core
