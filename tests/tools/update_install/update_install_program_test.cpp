// corvane-update-install verifies what it is handed before anything installs:
// the testable twin runs as an ordinary program with the test key, and its
// install command puts the package into a private dpkg root.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/process_launcher.hpp"
#include "release_maker.hpp"
#include "release_signer.hpp"
#include "support/program_run.hpp"
#include "support/temp_dir.hpp"
#include "updates/command_installer.hpp"
#include "updates/install_frame.hpp"
#include "updates/release_description.hpp"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A real package "corvane" of the version, holding usr/lib/corvane/VERSION.
std::string build_package(const fs::path& work, const std::string& version) {
  const auto tree = work / ("pkg-" + version);
  fs::create_directories(tree / "DEBIAN");
  fs::create_directories(tree / "usr/lib/corvane");
  std::ofstream(tree / "DEBIAN/control") << "Package: corvane\nVersion: " << version
                                          << "\nArchitecture: all\nMaintainer: Test <t@corvane.invalid>\n"
                                             "Description: test package\n";
  std::ofstream(tree / "usr/lib/corvane/VERSION") << version << "\n";
  const auto deb = work / ("corvane_" + version + ".deb");
  const auto built = run_program({"dpkg-deb", "--root-owner-group", "--build", tree.string(), deb.string()});
  if (built.exit_code != std::optional<int>(0)) throw std::runtime_error("dpkg-deb: " + built.err);
  return read_file(deb);
}

class UpdateInstallProgram : public ::testing::Test {
 protected:
  UpdateInstallProgram() {
    // A private dpkg root and the install command that installs into it.
    for (const auto* dir : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"}) {
      fs::create_directories(root() / dir);
    }
    std::ofstream(root() / "var/lib/dpkg/status");
    script_ = work_.path() / "install.sh";
    std::ofstream(script_) << "#!/bin/sh\nexec dpkg --root=" << root().string()
                           << " --force-not-root --force-script-chrootless --log=/dev/null -i \"$1\" >/dev/null\n";
    fs::permissions(script_, fs::perms::owner_all);
    fs::create_directories(work_.path() / "scratch");
  }

  fs::path root() const { return work_.path() / "root"; }

  std::vector<std::string> argv(const std::string& installed_version = "0.2.18") const {
    return {UPDATE_INSTALL_PROGRAM, "--key", signer_.public_key_text(), "--installed-version", installed_version,
            "--install-command", script_.string(), "--work-root", (work_.path() / "scratch").string()};
  }

  updates::Release release_of(const std::string& artifact, const ReceiptFields& fields) const {
    ReleaseMaker maker{signer_, "https://updates.corvane.test"};
    return *updates::read_release_description(maker.description(artifact, fields).dump());
  }

  // Runs the program with these bytes on its standard input; its exit code.
  int run_with_input(const std::string& input, const std::vector<std::string>& arguments) const {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    platform::LaunchOptions options;
    options.argv = arguments;
    options.descriptors.push_back({pair[1], 0});
    auto child = platform::launch_process(options);
    ::close(pair[1]);
    EXPECT_TRUE(child);
    updates::write_all_to(pair[0], input);
    ::shutdown(pair[0], SHUT_WR);
    const int status = child->wait();
    ::close(pair[0]);
    return platform::exit_code(status).value_or(-1);
  }

  std::string installed_version_file() const { return read_file(root() / "usr/lib/corvane/VERSION"); }

  TempDir work_;
  ReleaseSigner signer_;
  fs::path script_;
};

TEST_F(UpdateInstallProgram, InstallsAVerifiedNewerPackageIntoTheRoot) {
  const std::string old_package = build_package(work_.path(), "0.2.18");
  updates::CommandInstaller old_installer(argv(""));
  ASSERT_TRUE(old_installer.install(release_of(old_package, receipt_for(old_package, {.version = "0.2.18", .build = 20,
                                                                                       .artifact = "a.deb"})),
                                    old_package));
  EXPECT_EQ(installed_version_file(), "0.2.18\n");

  const std::string package = build_package(work_.path(), "0.2.19");
  updates::CommandInstaller installer(argv("0.2.18"));
  const auto installed = installer.install(release_of(package, receipt_for(package)), package);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(installed_version_file(), "0.2.19\n");
  const auto listed = run_program({"dpkg-query", "--admindir=" + (root() / "var/lib/dpkg").string(),
                                   "--showformat=${Version}", "--show", "corvane"});
  EXPECT_EQ(listed.out, "0.2.19");
  // The private directory is gone again.
  EXPECT_TRUE(fs::is_empty(work_.path() / "scratch"));
}

TEST_F(UpdateInstallProgram, RefusesWhatDoesNotVerifyAndInstallsNothing) {
  const std::string package = build_package(work_.path(), "0.2.19");
  const auto good = receipt_for(package);
  std::string tampered = package;
  tampered[tampered.size() - 3] = static_cast<char>(tampered[tampered.size() - 3] ^ 1);
  ReceiptFields appimage = good;
  appimage.package = "appimage";

  struct Case {
    const char* name;
    std::string input;
    std::string installed_version = "0.2.18";
  } cases[] = {
      {"tampered bytes", updates::install_frame_head(release_of(package, good).raw.dump(), tampered.size()) + tampered},
      {"receipt for another package",
       updates::install_frame_head(release_of(package, appimage).raw.dump(), package.size()) + package},
      {"equal version", updates::install_frame_head(release_of(package, good).raw.dump(), package.size()) + package,
       "0.2.19"},
      {"older version", updates::install_frame_head(release_of(package, good).raw.dump(), package.size()) + package,
       "0.3.0"},
      {"short read",
       updates::install_frame_head(release_of(package, good).raw.dump(), package.size()) +
           package.substr(0, package.size() - 10)},
      {"length other than the receipt's",
       updates::install_frame_head(release_of(package, good).raw.dump(), package.size() + 1) + package + "x"},
      {"not a frame", "hello\n"},
      {"unsigned description",
       updates::install_frame_head(R"({"version":"0.2.19","url":"x","signature":"x"})", package.size()) + package},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_with_input(c.input, argv(c.installed_version)), 1) << c.name;
    EXPECT_FALSE(fs::exists(root() / "usr/lib/corvane/VERSION")) << c.name;
    EXPECT_TRUE(fs::is_empty(work_.path() / "scratch")) << c.name;
  }
  // The same frame, untouched, installs: the refusals above were the cases' own.
  EXPECT_EQ(run_with_input(updates::install_frame_head(release_of(package, good).raw.dump(), package.size()) + package,
                           argv()),
            0);
  EXPECT_EQ(installed_version_file(), "0.2.19\n");
}

TEST_F(UpdateInstallProgram, TheHostSideReportsTheProgramsFailure) {
  for (const int code : {1, 126, 127}) {
    const auto fake = work_.path() / ("exit-" + std::to_string(code));
    std::ofstream(fake) << "#!/bin/sh\ncat >/dev/null\nexit " << code << "\n";
    fs::permissions(fake, fs::perms::owner_all);
    updates::CommandInstaller installer({fake.string()});
    const std::string package = "bytes";
    const auto outcome = installer.install(release_of(package, receipt_for(package)), package);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "the installer exited with " + std::to_string(code));
  }
  updates::CommandInstaller missing({(work_.path() / "no-such-program").string()});
  EXPECT_FALSE(missing.install(release_of("x", receipt_for("x")), "x"));
}

}  // namespace
}  // namespace corvane::test
