#include "desktop/reveal_data_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/fake_file_manager.hpp"
#include "support/temp_dir.hpp"

namespace corvane::desktop {
namespace {

namespace fs = std::filesystem;

// Before the folder exists the answer says so; afterwards the file manager is given
// the folder's canonical form, even when the data path runs through a link.
TEST(RevealDataFolder, MissingFolderThenTheCanonicalFolder) {
  AsyncRuntime runtime(2, 2);
  test::TempDir dir;
  const auto real = dir.path() / "real-data";
  const auto through_link = dir.path() / "linked" / "data";

  auto missing = block_on(runtime, reveal_data_folder(runtime, real));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "The data folder does not exist yet.");

  fs::create_directories(real);
  fs::create_directories(dir.path() / "linked");
  fs::create_directory_symlink(real, through_link);
  test::FakeFileManager file_manager;
  ASSERT_TRUE(block_on(runtime, reveal_data_folder(runtime, through_link)).has_value());
  const auto calls = file_manager.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::vector<std::string>{"file://" + fs::canonical(real).string()});
}

}  // namespace
}  // namespace corvane::desktop
