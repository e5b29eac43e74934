// The host library stays GUI-free: no unit-test executable may load Qt.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/child_process.hpp"
#include "support/test_paths.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

fs::path bin_dir() {
  if (const char* dir = std::getenv("CORVANE_TEST_BIN_DIR"); dir != nullptr && *dir != '\0') return dir;
  return test::bin_dir();
}

// The shared libraries the dynamic loader resolves for an executable.
std::string loaded_libraries(const fs::path& executable) {
  const std::string command = "ldd '" + executable.string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return {};
  std::string output;
  char buffer[4096];
  while (auto count = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, count);
  return output;
}

TEST(GuiFree, ThisTestProcessHasNoQtMapped) {
  auto maps = test::read_file("/proc/self/maps");
  ASSERT_FALSE(maps.empty());
  EXPECT_EQ(maps.find("libQt6"), std::string::npos);
}

TEST(GuiFree, NoUnitTestExecutableLinksQt) {
  // The check itself must be able to see Qt: the program does link it.
  ASSERT_NE(loaded_libraries(bin_dir() / "corvane").find("libQt6Core"), std::string::npos);

  int checked = 0;
  for (const auto& entry : fs::directory_iterator(bin_dir())) {
    const auto name = entry.path().filename().string();
    if (!entry.is_regular_file() || !name.starts_with("corvane_") || !name.ends_with("_tests")) continue;
    // The credential window is a Qt program of its own; its widget tests run it in-process.
    if (name == "corvane_tools_credential_form_tests") continue;
    auto libraries = loaded_libraries(entry.path());
    EXPECT_FALSE(libraries.empty()) << name;
    EXPECT_EQ(libraries.find("libQt6"), std::string::npos) << name << " loads Qt:\n" << libraries;
    ++checked;
  }
  EXPECT_GE(checked, 1);
}

}  // namespace
}  // namespace corvane
