// `cmake --install` into a DESTDIR lays out a program that runs as installed: the
// host with its guard, helper programs and sealed runtime beside it, the link on
// the PATH, the desktop entry and its icon in the hicolor theme. A host-like
// probe placed beside the installed host starts the installed core through the
// installed guard, with no display.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/program_run.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The width and height a PNG file's header declares, or {0, 0}.
std::pair<unsigned, unsigned> png_size(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return {0, 0};
  if (std::string_view(reinterpret_cast<char*>(header) + 12, 4) != "IHDR") return {0, 0};
  const auto big_endian = [&](int at) {
    return (unsigned{header[at]} << 24) | (unsigned{header[at + 1]} << 16) | (unsigned{header[at + 2]} << 8) |
           unsigned{header[at + 3]};
  };
  return {big_endian(16), big_endian(20)};
}

class InstalledProgram : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    destination_ = new TempDir;
    ProgramOptions options;
    options.env["DESTDIR"] = destination_->path().string();
    install_result_ = new ProgramResult(
        run_program({CMAKE_PROGRAM, "--install", binary_dir().string(), "--prefix", "/usr"}, options));
  }
  static void TearDownTestSuite() {
    delete install_result_;
    delete destination_;
  }
  static fs::path prefix() { return destination_->path() / "usr"; }
  static fs::path app_dir() { return prefix() / "lib/corvane"; }

  static inline TempDir* destination_ = nullptr;
  static inline ProgramResult* install_result_ = nullptr;
};

TEST_F(InstalledProgram, LaysOutTheHostGuardRuntimeEntryAndIcons) {
  ASSERT_EQ(install_result_->exit_code, std::optional<int>(0)) << install_result_->out << install_result_->err;

  ASSERT_TRUE(fs::is_symlink(prefix() / "bin/corvane"));
  EXPECT_EQ(fs::canonical(prefix() / "bin/corvane"), fs::canonical(app_dir() / "corvane"));
  for (const auto* program : {"corvane", "corvane-core-guard", "corvane-credential-form", "corvane-update-install",
                              "corvane-speech", "corvane-self-test", "runtime/corvaned/corvaned"}) {
    const auto status = fs::status(app_dir() / program);
    EXPECT_TRUE(fs::is_regular_file(status)) << program;
    EXPECT_NE(status.permissions() & fs::perms::owner_exec, fs::perms::none) << program;
  }
  // Only the host's link goes on the PATH: the helpers are found beside the resolved host.
  std::vector<std::string> on_path;
  for (const auto& entry : fs::directory_iterator(prefix() / "bin")) on_path.push_back(entry.path().filename());
  EXPECT_EQ(on_path, std::vector<std::string>{"corvane"});
  EXPECT_TRUE(fs::is_regular_file(app_dir() / "runtime/runtime-seal.json"));

  std::ifstream entry(prefix() / "share/applications/com.corvane.desktop.desktop");
  const std::string entry_text((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
  EXPECT_NE(entry_text.find("\nIcon=corvane\n"), std::string::npos) << entry_text;
  EXPECT_NE(entry_text.find("\nExec=corvane %u\n"), std::string::npos) << entry_text;

  for (const unsigned size : {16u, 24u, 32u, 48u, 64u, 128u, 256u, 512u}) {
    const auto icon = prefix() / "share/icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) /
                      "apps/corvane.png";
    EXPECT_EQ(png_size(icon), std::make_pair(size, size)) << icon;
  }
  // The update's installer may run as root only through its own polkit action.
  std::ifstream action(prefix() / "share/polkit-1/actions/com.corvane.desktop.update.policy");
  const std::string action_text((std::istreambuf_iterator<char>(action)), std::istreambuf_iterator<char>());
  EXPECT_NE(action_text.find(R"(<action id="com.corvane.desktop.update">)"), std::string::npos) << action_text;
  EXPECT_NE(action_text.find(R"(<annotate key="org.freedesktop.policykit.exec.path">/usr/lib/corvane/corvane-update-install</annotate>)"),
            std::string::npos)
      << action_text;
  EXPECT_NE(action_text.find("<allow_active>auth_admin_keep</allow_active>"), std::string::npos);

  std::ifstream svg(prefix() / "share/icons/hicolor/scalable/apps/corvane.svg");
  std::string svg_head(5, '\0');
  svg.read(svg_head.data(), 5);
  EXPECT_EQ(svg_head, "<svg ");
}

TEST_F(InstalledProgram, RunsFromItsLink) {
  ASSERT_EQ(install_result_->exit_code, std::optional<int>(0));
  // Its earliest answer: an acceptance request without a phase is refused before anything starts.
  ProgramOptions options;
  options.env["CORVANE_ACCEPTANCE"] = "1";
  const auto refused = run_program({(prefix() / "bin/corvane").string()}, options);
  EXPECT_EQ(refused.exit_code, std::optional<int>(2)) << refused.err;
  EXPECT_TRUE(refused.err.starts_with("Acceptance isolation refused: ")) << refused.err;
}

TEST_F(InstalledProgram, StartsTheInstalledCoreThroughTheInstalledGuard) {
  ASSERT_EQ(install_result_->exit_code, std::optional<int>(0));
  // The probe runs the host's start-up of the core from beside the installed host,
  // so it takes the guard and the sealed runtime that the install laid out.
  const auto probe = app_dir() / "corvane-core-host-probe";
  fs::copy_file(bin_dir() / "corvane-core-host-probe", probe, fs::copy_options::overwrite_existing);
  TempDir place;
  const auto data = place.path() / "data";
  ChildProcess host(probe, {probe.string(), data.string()},
                    {{"PATH", "/usr/bin:/bin"}, {"HOME", place.path().string()}}, place.path());
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (host.stdout_text().find('\n') == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(host.stdout_text().starts_with("ready ")) << host.stdout_text() << host.stderr_text();
  const pid_t core = std::stoi(host.stdout_text().substr(6));
  ASSERT_GT(core, 0);
  std::error_code ec;
  EXPECT_EQ(fs::canonical(fs::read_symlink("/proc/" + std::to_string(core) + "/exe", ec)),
            fs::canonical(app_dir() / "runtime/corvaned/corvaned"))
      << "the core that answered is the installed one";

  host.send_signal(SIGKILL);
  ASSERT_TRUE(host.wait().has_value());
  EXPECT_TRUE(eventually([&] { return ::kill(core, 0) != 0; }, 10s)) << "the guard ends the core with its host";
}

// What the packaged host reports of itself: the self-test's metadata line (version
// and build) and the launch line of its log, from an acceptance start without a
// display (offscreen); it is stopped once it has written both.
void expect_host_reports_the_project_version(const fs::path& host) {
  TempDir place;
  const std::string name_space = "0123456789abcdef0123456789abcdef";
  const auto home = place.path() / "home";
  const auto data = place.path() / ("corvane-acceptance-" + name_space);
  fs::create_directories(home);
  fs::create_directories(data);
  std::ofstream(data / ".acceptance-namespace") << name_space;
  ChildProcess started(host, {host.string(), "--acceptance=signed-out"},
                       {{"PATH", "/usr/bin:/bin"},
                        {"HOME", home.string()},
                        {"XDG_DATA_HOME", home.string()},
                        {"CORVANE_ACCEPTANCE", "1"},
                        {"CORVANE_ACCEPTANCE_NAMESPACE", name_space},
                        {"CORVANE_DATA_DIR", data.string()},
                        {"QT_QPA_PLATFORM", "offscreen"},
                        {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"}},
                       place.path());
  const std::string marker = "ACCEPTANCE_METADATA ";
  const auto metadata_line = [&]() -> std::optional<std::string> {
    const auto text = started.stdout_text();
    const auto at = text.find(marker);
    const auto end = at == std::string::npos ? at : text.find('\n', at);
    if (end == std::string::npos) return std::nullopt;
    return text.substr(at + marker.size(), end - at - marker.size());
  };
  ASSERT_TRUE(eventually([&] { return metadata_line().has_value(); }, 120s))
      << started.stdout_text() << started.stderr_text();
  const auto metadata = nlohmann::json::parse(*metadata_line(), nullptr, false);
  ASSERT_TRUE(metadata.is_object()) << *metadata_line();
  EXPECT_EQ(metadata.value("version", ""), CORVANE_PROJECT_VERSION) << metadata;
  EXPECT_EQ(metadata.value("build", 0ull), std::stoull(CORVANE_BUILD_NUMBER)) << metadata;
  const auto events = data / "logs/app-events.log";
  EXPECT_TRUE(eventually(
      [&] {
        return read_file(events).find(" core app.launch corvane " CORVANE_PROJECT_VERSION " ") != std::string::npos;
      },
      60s))
      << read_file(events);
  started.send_signal(SIGTERM);
  EXPECT_TRUE(started.wait(60s).has_value());
}

// Every program ships stripped: no symbol table, no debug information.
void expect_programs_stripped(const fs::path& tree) {
  std::size_t programs = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    char magic[4] = {};
    if (!file.read(magic, 4) || std::string_view(magic, 4) != "\x7f" "ELF") continue;
    ++programs;
    const auto sections = run_program({"readelf", "--section-headers", "--wide", entry.path().string()});
    ASSERT_EQ(sections.exit_code, std::optional<int>(0)) << entry.path() << sections.err;
    EXPECT_EQ(sections.out.find(" .symtab "), std::string::npos) << entry.path() << " is not stripped";
    EXPECT_EQ(sections.out.find(" .debug_"), std::string::npos) << entry.path() << " carries debug information";
  }
  EXPECT_GE(programs, 6u) << "the host, guard, credential form, installer, speech program and the sealed core";
}

// Whether a program of that name is on the PATH.
bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const fs::path dir(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!dir.empty() && ::access((dir / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Debian's own checks at their default levels: no error and no warning.
void expect_lintian_finds_nothing(const fs::path& package) {
  if (!on_path("lintian")) {
    std::cout << "lintian is not installed: the package's lintian check is left out\n";
    return;
  }
  // Tests run as root here; --allow-root only silences lintian's warning about it.
  const auto checked = run_program({"lintian", "--no-cfg", "--ignore-lintian-env", "--allow-root", "--tag-display-limit",
                                    "0", "--fail-on", "error,warning", package.string()});
  std::vector<std::string> tags;
  for (std::size_t at = 0; at < checked.out.size();) {
    const auto end = std::min(checked.out.find('\n', at), checked.out.size());
    const auto line = checked.out.substr(at, end - at);
    if (line.starts_with("E: ") || line.starts_with("W: ")) tags.push_back(line);
    at = end + 1;
  }
  EXPECT_EQ(tags, std::vector<std::string>{}) << checked.out << checked.err;
  EXPECT_EQ(checked.exit_code, std::optional<int>(0)) << checked.out << checked.err;
}

// The update's installer runs as root through pkexec, so it is linked to resolve
// every symbol at start (BIND_NOW, for a read-only GOT) and built with stack
// protection and fortified library calls (__stack_chk_fail and the __*_chk entry
// points in its dynamic symbols).
void expect_hardened(const fs::path& program) {
  const auto dynamic = run_program({"readelf", "--dynamic", "--wide", program.string()});
  ASSERT_EQ(dynamic.exit_code, std::optional<int>(0)) << dynamic.err;
  EXPECT_TRUE(std::regex_search(dynamic.out, std::regex(R"(\(FLAGS\)\s+.*\bBIND_NOW\b)")))
      << program << " is not linked with -z now:\n" << dynamic.out;
  const auto symbols = run_program({"readelf", "--dyn-syms", "--wide", program.string()});
  ASSERT_EQ(symbols.exit_code, std::optional<int>(0)) << symbols.err;
  EXPECT_NE(symbols.out.find(" __stack_chk_fail@"), std::string::npos)
      << program << " has no stack protection:\n" << symbols.out;
  EXPECT_TRUE(std::regex_search(symbols.out, std::regex(R"(\s__\w+_chk@)")))
      << program << " calls no fortified function:\n" << symbols.out;
}

// Installed-Size (KiB) is what the unpacked tree takes, as du counts it: each
// entry may take up to one 4 KiB block more on disk than its size in KiB, but
// no file is counted twice (the link on the PATH is not the host again).
void expect_installed_size_of(const fs::path& package, const fs::path& tree) {
  const auto field = run_program({"dpkg-deb", "--field", package.string(), "Installed-Size"});
  ASSERT_EQ(field.exit_code, std::optional<int>(0)) << field.err;
  const long long declared = std::stoll(field.out);
  const auto usage = run_program({"du", "-sk", tree.string()});
  ASSERT_EQ(usage.exit_code, std::optional<int>(0)) << usage.err;
  const long long used = std::stoll(usage.out);
  long long entries = 1;
  for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator(); ++it) ++entries;
  EXPECT_LE(std::llabs(declared - used), 4 * entries)
      << "Installed-Size " << declared << " KiB, du " << used << " KiB over " << entries << " entries";
}

// A manual page or changelog as Debian wants it: gzip with no file name or time
// stored (gzip -n), so the same release gives the same bytes; answers its text.
std::string expect_gzip_without_name_or_time(const fs::path& file) {
  const auto bytes = read_file(file);
  EXPECT_GE(bytes.size(), 10u) << file;
  if (bytes.size() < 10) return "";
  EXPECT_EQ(bytes.substr(0, 3), std::string("\x1f\x8b\x08", 3)) << file;
  EXPECT_EQ(bytes[3] & 0x08, 0) << file << " stores a file name";
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << file << " stores a time";
  EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 2u) << file << " is not compressed at level 9";
  const auto text = run_program({"gzip", "-dc", file.string()});
  EXPECT_EQ(text.exit_code, std::optional<int>(0)) << text.err;
  return text.out;
}

// The Debian package is made by cpack from the same install rules (once: making it
// is the costly part): it holds the program tree, the link on the PATH, the desktop
// entry and the update's polkit action, its programs stripped, and its control
// Version is the version and build the packaged host reports. It passes lintian,
// with its copyright, changelog and manual page, its installer hardened and its
// Installed-Size what it installs.
TEST(DebianPackage, HoldsTheProgramTreeTheLinkTheEntryAndTheUpdateAction) {
  TempDir out;
  const auto made = run_program({CPACK_PROGRAM, "-G", "DEB", "--config", (binary_dir() / "CPackConfig.cmake").string(),
                                 "-B", out.path().string()});
  ASSERT_EQ(made.exit_code, std::optional<int>(0)) << made.out << made.err;
  const auto package = out.path() / ("corvane_" CORVANE_PROJECT_VERSION "_amd64.deb");
  ASSERT_TRUE(fs::is_regular_file(package)) << made.out;
  const auto contents = run_program({"dpkg-deb", "--contents", package.string()});
  ASSERT_EQ(contents.exit_code, std::optional<int>(0)) << contents.err;
  for (const auto* entry : {"./usr/lib/corvane/corvane\n", "./usr/lib/corvane/corvane-core-guard\n",
                            "./usr/lib/corvane/corvane-update-install\n", "./usr/lib/corvane/corvane-speech\n",
                            "./usr/lib/corvane/corvane-self-test\n",
                            "./usr/lib/corvane/runtime/corvaned/corvaned\n",
                            "./usr/lib/corvane/runtime/runtime-seal.json\n",
                            "./usr/bin/corvane -> ../lib/corvane/corvane\n",
                            "./usr/share/applications/com.corvane.desktop.desktop\n",
                            "./usr/share/polkit-1/actions/com.corvane.desktop.update.policy\n",
                            "./usr/share/doc/corvane/copyright\n", "./usr/share/doc/corvane/changelog.gz\n",
                            "./usr/share/man/man1/corvane.1.gz\n"}) {
    EXPECT_NE(contents.out.find(entry), std::string::npos) << entry << "\n" << contents.out;
  }
  const auto depends = run_program({"dpkg-deb", "--field", package.string(), "Depends"});
  EXPECT_NE(depends.out.find("libqt6webenginecore6"), std::string::npos) << depends.out;
  EXPECT_NE(depends.out.find("pkexec"), std::string::npos) << depends.out;

  // One version and build number, from the project.
  EXPECT_EQ(run_program({"dpkg-deb", "--field", package.string(), "Version"}).out, CORVANE_PROJECT_VERSION "\n");
  const auto tree = out.path() / "tree";
  ASSERT_EQ(run_program({"dpkg-deb", "--extract", package.string(), tree.string()}).exit_code, std::optional<int>(0));
  // Sized first, before the host below has run from the tree.
  expect_installed_size_of(package, tree);
  expect_host_reports_the_project_version(tree / "usr/lib/corvane/corvane");
  expect_programs_stripped(tree);

  expect_lintian_finds_nothing(package);
  expect_hardened(tree / "usr/lib/corvane/corvane-update-install");
  // The changelog's entry and the manual page carry the project's version.
  const auto changelog = expect_gzip_without_name_or_time(tree / "usr/share/doc/corvane/changelog.gz");
  EXPECT_TRUE(changelog.starts_with("corvane (" CORVANE_PROJECT_VERSION ") ")) << changelog;
  EXPECT_NE(changelog.find("build " CORVANE_BUILD_NUMBER "."), std::string::npos) << changelog;
  const auto manual = expect_gzip_without_name_or_time(tree / "usr/share/man/man1/corvane.1.gz");
  EXPECT_NE(manual.find("\"corvane " CORVANE_PROJECT_VERSION " (build " CORVANE_BUILD_NUMBER ")\""), std::string::npos)
      << manual;
}

}  // namespace
}  // namespace corvane::test
