// corvane-update-install verifies what it is handed before anything installs:
// the testable twin runs as an ordinary program with the test key, and its
// install command puts the package into a private dpkg root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "log/log.hpp"
#include "platform/process_launcher.hpp"
#include "release_maker.hpp"
#include "release_signer.hpp"
#include "support/program_run.hpp"
#include "support/temp_dir.hpp"
#include "updates/command_installer.hpp"
#include "updates/install_frame.hpp"
#include "updates/installed_build.hpp"
#include "updates/release_description.hpp"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes. A file that is missing yields an empty string, which the pid-file
// poll and the VERSION checks depend on.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A real package of the name and version, holding usr/lib/<name>/VERSION.
std::string build_package(const fs::path& work, const std::string& version, const std::string& name = "corvane",
                          const std::string& depends = "") {
  // Each name and version gets its own tree, so several builds in one work directory never share
  // files.
  const auto tree = work / ("pkg-" + name + "-" + version);
  fs::create_directories(tree / "DEBIAN");
  fs::create_directories(tree / "usr/lib" / name);
  // The Depends line is written only when a dependency is given; "Architecture: all" lets dpkg
  // install the package on any machine.
  std::ofstream(tree / "DEBIAN/control") << "Package: " << name << "\nVersion: " << version
                                          << (depends.empty() ? "" : "\nDepends: " + depends)
                                          << "\nArchitecture: all\nMaintainer: Test <t@corvane.invalid>\n"
                                             "Description: test package\n";
  // The VERSION file holds the version plus a newline, which is why the tests compare it with
  // values such as "0.2.19\n".
  std::ofstream(tree / "usr/lib" / name / "VERSION") << version << "\n";
  const auto deb = work / (name + "_" + version + ".deb");
  // --root-owner-group makes the archive's files root-owned whoever builds them. A missing exit
  // code, as well as a non-zero one, throws here.
  const auto built = run_program({"dpkg-deb", "--root-owner-group", "--build", tree.string(), deb.string()});
  if (built.exit_code != std::optional<int>(0)) throw std::runtime_error("dpkg-deb: " + built.err);
  return read_file(deb);
}

class UpdateInstallProgram : public ::testing::Test {
 protected:
  // work_ and signer_ are constructed before this body runs, so root(), the script and scratch all
  // live in this test's own temporary directory.
  UpdateInstallProgram() {
    // A private dpkg root and the install command that installs into it.
    for (const auto* dir : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"}) {
      // dpkg needs these admin directories and a status file under the alternate root before it
      // will install there.
      fs::create_directories(root() / dir);
    }
    // Creates the status file empty: nothing is installed in the private root yet.
    std::ofstream(root() / "var/lib/dpkg/status");
    script_ = work_.path() / "install.sh";
    // The program passes the package path as $1. dpkg installs it under the private root,
    // --force-not-root lets an ordinary user do so, --force-script-chrootless runs maintainer
    // scripts without a chroot, and dpkg's standard output is discarded.
    std::ofstream(script_) << "#!/bin/sh\nexec dpkg --root=" << root().string()
                           << " --force-not-root --force-script-chrootless --log=/dev/null -i \"$1\" >/dev/null\n";
    // owner_all (0700) makes the script executable for the test user.
    fs::permissions(script_, fs::perms::owner_all);
    // scratch is the program's --work-root; after every run the tests expect it to be empty again.
    fs::create_directories(work_.path() / "scratch");
  }

  fs::path root() const { return work_.path() / "root"; }

  // The argument positions are fixed: --install-command is element 5 and the script is element 6,
  // which the killed-run test replaces. An empty installed version stands for "nothing installed"
  // in the first installs.
  std::vector<std::string> argv(const std::string& installed_version = "0.2.18") const {
    return {UPDATE_INSTALL_PROGRAM, "--key", signer_.public_key_text(), "--installed-version", installed_version,
            "--install-command", script_.string(), "--work-root", (work_.path() / "scratch").string()};
  }

  // The description is signed with the test key, serialised and parsed back with
  // read_release_description, so the Release is what the program itself would read. The update URL
  // is a test-only host.
  updates::Release release_of(const std::string& artifact, const ReceiptFields& fields) const {
    ReleaseMaker maker{signer_, "https://updates.corvane.test"};
    return *updates::read_release_description(maker.description(artifact, fields).dump());
  }

  struct Ran {
    // -1 is kept when the exit status has no exit code, for example when the child was ended by a
    // signal.
    int code = -1;
    std::string err;
  };
  // Runs the program with these bytes on its standard input.
  static Ran run_capturing(const std::string& input, const std::vector<std::string>& arguments) {
    int pair[2];
    int err_pipe[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    EXPECT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
    platform::LaunchOptions options;
    options.argv = arguments;
    options.descriptors.push_back({pair[1], 0});
    options.descriptors.push_back({err_pipe[1], 2});
    auto child = platform::launch_process(options);
    ::close(pair[1]);
    ::close(err_pipe[1]);
    EXPECT_TRUE(child);
    // All input is written, and then the write side is shut, so the program sees end of file after
    // the frame.
    updates::write_all_to(pair[0], input);
    ::shutdown(pair[0], SHUT_WR);
    Ran ran;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0) ran.err.append(buffer, static_cast<std::size_t>(n));
    ::close(err_pipe[0]);
    // When the launch failed, status 0 is passed on in place of a wait.
    const int status = child ? child->wait() : 0;
    ::close(pair[0]);
    ran.code = platform::exit_code(status).value_or(-1);
    return ran;
  }
  // Its exit code.
  int run_with_input(const std::string& input, const std::vector<std::string>& arguments) const {
    return run_capturing(input, arguments).code;
  }

  // Empty when nothing has been installed into the private root.
  std::string installed_version_file() const { return read_file(root() / "usr/lib/corvane/VERSION"); }

  TempDir work_;
  ReleaseSigner signer_;
  fs::path script_;
};

TEST_F(UpdateInstallProgram, InstallsAVerifiedNewerPackageIntoTheRoot) {
  // Installs 0.2.18 first, with no installed version, so the second install below is an upgrade of
  // 0.2.18 to 0.2.19.
  const std::string old_package = build_package(work_.path(), "0.2.18");
  updates::CommandInstaller old_installer(argv(""));
  ASSERT_TRUE(old_installer.install(release_of(old_package, receipt_for(old_package, {.version = "0.2.18", .build = 20,
                                                                                       .artifact = "a.deb"})),
                                    old_package));
  EXPECT_EQ(installed_version_file(), "0.2.18\n");

  const std::string package = build_package(work_.path(), "0.2.19");
  updates::CommandInstaller installer(argv("0.2.18"));
  // receipt_for's default fields describe the 0.2.19 package; the program is told 0.2.18 is
  // installed.
  const auto installed = installer.install(release_of(package, receipt_for(package)), package);
  ASSERT_TRUE(installed) << installed.error().text;
  EXPECT_EQ(installed_version_file(), "0.2.19\n");
  // dpkg's own database in the private root must list the new version, not only the file on disk.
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
  // Flips the lowest bit of the third-from-last byte, so the signed bytes no longer match.
  tampered[tampered.size() - 3] = static_cast<char>(tampered[tampered.size() - 3] ^ 1);
  ReceiptFields appimage = good;
  appimage.package = "appimage";
  // The program's own build number is the installed package's, from the project.
  ReceiptFields same_build = good;
  // A receipt whose build number equals the installed one, which the program must not accept as
  // newer.
  same_build.build = updates::installed_build_number();

  struct Case {
    const char* name;
    std::string input;
    // Cases that set nothing here claim 0.2.18 is installed, which is older than the package's
    // 0.2.19.
    std::string installed_version = "0.2.18";
  } cases[] = {
      {"tampered bytes", updates::install_frame_head(release_of(package, good).raw.dump(), tampered.size()) + tampered},
      {"receipt for another package",
       updates::install_frame_head(release_of(package, appimage).raw.dump(), package.size()) + package},
      {"equal version", updates::install_frame_head(release_of(package, good).raw.dump(), package.size()) + package,
       "0.2.19"},
      {"build not above the installed one",
       updates::install_frame_head(release_of(package, same_build).raw.dump(), package.size()) + package},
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
  // Each case must exit 1 and leave the private root without the VERSION file. scratch must be
  // empty after each case, since this test installs nothing before the loop.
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

TEST_F(UpdateInstallProgram, AKilledRunLeavesNothingOnceTheNextRunStarts) {
  const std::string package = build_package(work_.path(), "0.2.19");
  const std::string frame =
      updates::install_frame_head(release_of(package, receipt_for(package)).raw.dump(), package.size()) + package;
  // An install command that hangs, so the run can be killed while it installs.
  const auto hanging = work_.path() / "hang.sh";
  const auto pid_file = work_.path() / "hang.pid";
  std::ofstream(hanging) << "#!/bin/sh\necho $$ > " << pid_file.string() << "\nexec sleep 600\n";
  fs::permissions(hanging, fs::perms::owner_all);
  auto arguments = argv();
  // Replaces the script path in argv; the check below confirms that slot follows
  // --install-command.
  arguments[6] = hanging.string();  // --install-command
  ASSERT_EQ(arguments[5], "--install-command");

  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  platform::LaunchOptions options;
  options.argv = arguments;
  options.descriptors.push_back({pair[1], 0});
  auto killed = platform::launch_process(options);
  ::close(pair[1]);
  ASSERT_TRUE(killed);
  updates::write_all_to(pair[0], frame);
  ::shutdown(pair[0], SHUT_WR);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 10 ms for up to 60 s. An empty read means the script has not written its pid yet.
  while (read_file(pid_file).empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string hanging_pid = read_file(pid_file);
  ASSERT_FALSE(hanging_pid.empty());
  // Killing the program does not end the install command it started, so the sleep is killed by its
  // pid below.
  ASSERT_TRUE(killed->signal(SIGKILL));
  (void)killed->wait();
  ::close(pair[0]);
  ::kill(std::stoi(hanging_pid), SIGKILL);
  // The killed run must have left files in scratch; otherwise the checks below would prove
  // nothing.
  ASSERT_FALSE(fs::is_empty(work_.path() / "scratch")) << "the killed run left its directory";

  // The next run, refused or not, clears what the killed one left.
  EXPECT_EQ(run_with_input("hello\n", argv()), 1);
  EXPECT_TRUE(fs::is_empty(work_.path() / "scratch"));
  EXPECT_EQ(run_with_input(frame, argv()), 0);
  EXPECT_TRUE(fs::is_empty(work_.path() / "scratch"));
}

// What the host's log receives.
class RecordingSink final : public log::Sink {
 public:
  // Every level and target is let through; only log::set_max_level limits what arrives.
  bool enabled(log::Level, std::string_view) const override { return true; }
  // Keeps only the message text. Both write and lines take the mutex, so lines copies a list that
  // is not being appended to.
  void write(log::Level, std::string_view, std::string_view message) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(message);
  }
  void flush() override {}
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(UpdateInstallProgram, TheHostSideReportsTheProgramsFailure) {
  // The fake drains its input so the host's write completes. It then prints an unrelated line and
  // exits with the code. 1, 126 and 127 must all come back as a plain failure naming the code.
  for (const int code : {1, 126, 127}) {
    const auto fake = work_.path() / ("exit-" + std::to_string(code));
    std::ofstream(fake) << "#!/bin/sh\ncat >/dev/null\necho 'Error executing command as another user' >&2\nexit " << code
                        << "\n";
    fs::permissions(fake, fs::perms::owner_all);
    updates::CommandInstaller installer({fake.string()});
    const std::string package = "bytes";
    const auto outcome = installer.install(release_of(package, receipt_for(package)), package);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, updates::InstallError::Kind::Failed);
    EXPECT_EQ(outcome.error().text, "the installer exited with " + std::to_string(code));
  }
  // A program path that does not exist must also be reported as a failed install.
  updates::CommandInstaller missing({(work_.path() / "no-such-program").string()});
  EXPECT_FALSE(missing.install(release_of("x", receipt_for("x")), "x"));
}

TEST_F(UpdateInstallProgram, TheHostSideLogsTheLastLinesAndNamesTheRefusal) {
  auto sink = std::make_unique<RecordingSink>();
  auto* recorded = sink.get();
  ASSERT_TRUE(log::install_sink(std::move(sink)));
  log::set_max_level(log::Level::Info);
  // Only the installer's last line, naming the package manager's refusal, counts;
  // a line of pkexec or of apt that looks like it does not.
  const auto fake = work_.path() / "refused";
  // 40 apt lines, then the refusal as the last line of stderr. The text after the refusal prefix
  // becomes the error, with the token's value replaced by [redacted].
  std::ofstream(fake) << "#!/bin/sh\ncat >/dev/null\n"
                         "for i in $(seq 1 40); do echo \"apt line $i\" >&2; done\n"
                         "echo 'corvane-update-install: the package manager refused the update: "
                         "corvane : Depends: libfoo but it is not installable, token s3cr3t' >&2\nexit 1\n";
  fs::permissions(fake, fs::perms::owner_all);
  updates::CommandInstaller installer({fake.string()});
  const std::string package = "bytes";
  const auto outcome = installer.install(release_of(package, receipt_for(package)), package);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, updates::InstallError::Kind::Refused);
  EXPECT_EQ(outcome.error().text, "corvane : Depends: libfoo but it is not installable, token [redacted]");
  const auto lines = recorded->lines();
  ASSERT_EQ(lines.size(), updates::kInstallerLogLines);
  EXPECT_EQ(lines.front(), "installer: apt line 22");
  EXPECT_EQ(lines[lines.size() - 2], "installer: apt line 40");

  const auto earlier = work_.path() / "not-last";
  // Here the refusal line is followed by a pkexec line. Only the last line counts, so the outcome
  // is a plain failure.
  std::ofstream(earlier) << "#!/bin/sh\ncat >/dev/null\n"
                            "echo 'corvane-update-install: the package manager refused the update: x' >&2\n"
                            "echo 'pkexec: not authorized' >&2\nexit 126\n";
  fs::permissions(earlier, fs::perms::owner_all);
  const auto other = updates::CommandInstaller({earlier.string()}).install(release_of(package, receipt_for(package)), package);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().kind, updates::InstallError::Kind::Failed);
}

// The twin without --install-command installs through the package manager
// command of the installed program, as root, into the system's own dpkg
// database: only throwaway packages of names of their own, purged afterwards.
class SystemPackageManager : public UpdateInstallProgram {
 protected:
  void SetUp() override {
    // Skips unless running as root; lock_ stays -1 then, and TearDown does nothing.
    if (::geteuid() != 0) GTEST_SKIP() << "installing a package into the system needs root; not root, so skipped";
    // One probe at a time on this machine, also across build trees.
    lock_ = ::open("/run/lock/corvane-update-probe.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(lock_, 0);
    ASSERT_EQ(::flock(lock_, LOCK_EX), 0);
    purge();
  }
  void TearDown() override {
    if (lock_ < 0) return;
    purge();
    ::close(lock_);
  }
  static void purge() {
    // The result is ignored: a probe that is not installed is the usual case.
    for (const auto* name : {kProbe, kRefusedProbe}) (void)run_program({"dpkg", "--purge", name});
  }
  // Without --install-command the program installs through its own package manager path into the
  // system's dpkg database.
  std::vector<std::string> shipped_argv(const std::string& installed_version) const {
    return {UPDATE_INSTALL_PROGRAM, "--key", signer_.public_key_text(), "--installed-version", installed_version,
            "--work-root", (work_.path() / "scratch").string()};
  }
  static std::string status_of(const char* name) {
    // Prints status and version, for example "install ok installed 1.0.0".
    return run_program({"dpkg-query", "--showformat=${Status} ${Version}", "--show", name}).out;
  }
  Ran install(const std::string& package, const std::string& version, const std::string& installed) const {
    // The receipt carries the given version and artifact name; the frame head states the package's
    // own length.
    const auto release = release_of(package, receipt_for(package, {.version = version, .artifact = "p.deb"}));
    return run_capturing(updates::install_frame_head(release.raw.dump(), package.size()) + package,
                         shipped_argv(installed));
  }

  int lock_ = -1;
  static constexpr const char* kProbe = "corvane-update-probe";
  static constexpr const char* kRefusedProbe = "corvane-update-probe-refused";
};

TEST_F(SystemPackageManager, InstallsAndUpgradesALocalPackage) {
  // The first install claims nothing is installed; the upgrade then claims 1.0.0.
  const auto first = install(build_package(work_.path(), "1.0.0", kProbe), "1.0.0", "");
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(status_of(kProbe), "install ok installed 1.0.0");
  EXPECT_EQ(read_file(fs::path("/usr/lib") / kProbe / "VERSION"), "1.0.0\n");

  const auto upgrade = install(build_package(work_.path(), "1.0.1", kProbe), "1.0.1", "1.0.0");
  ASSERT_EQ(upgrade.code, 0) << upgrade.err;
  EXPECT_EQ(status_of(kProbe), "install ok installed 1.0.1");
  EXPECT_EQ(read_file(fs::path("/usr/lib") / kProbe / "VERSION"), "1.0.1\n");
  EXPECT_TRUE(fs::is_empty(work_.path() / "scratch"));
}

TEST_F(SystemPackageManager, ARefusedPackageLeavesTheInstalledOneAsItWas) {
  ASSERT_EQ(install(build_package(work_.path(), "1.0.0", kRefusedProbe), "1.0.0", "").code, 0);

  // A dependency nothing provides, and one the package sources offer but that is
  // not installed: neither may be fetched, both are refused before anything unpacks.
  std::vector<std::string> missing = {"corvane-update-probe-missing"};
  // Adds the first candidate that apt-cache shows but dpkg does not find installed, and stops
  // there. When no candidate qualifies, only the made-up name is tested.
  for (const auto* candidate : {"libfuse2", "cowsay", "sl"}) {
    const bool offered = run_program({"apt-cache", "show", candidate}).exit_code == std::optional<int>(0);
    const bool installed = run_program({"dpkg", "-s", candidate}).exit_code == std::optional<int>(0);
    if (offered && !installed) {
      missing.push_back(candidate);
      break;
    }
  }
  for (const auto& dependency : missing) {
    // Each refused upgrade must exit 1 and end stderr with the refusal line naming the dependency.
    // The 1.0.0 status, its VERSION file and an empty scratch must all stay as they were.
    const auto refused = install(build_package(work_.path(), "1.0.1", kRefusedProbe, dependency), "1.0.1", "1.0.0");
    EXPECT_EQ(refused.code, 1) << dependency;
    const std::string reason = std::string("corvane-update-install: the package manager refused the update: ") +
                               kRefusedProbe + " : Depends: " + dependency + " but it is not installable\n";
    EXPECT_TRUE(refused.err.ends_with(reason)) << refused.err;
    EXPECT_EQ(status_of(kRefusedProbe), "install ok installed 1.0.0") << dependency;
    EXPECT_EQ(read_file(fs::path("/usr/lib") / kRefusedProbe / "VERSION"), "1.0.0\n");
    EXPECT_TRUE(fs::is_empty(work_.path() / "scratch"));
  }
}

}  // namespace
}  // namespace corvane::test
