/*
 * Tests reveal_in_explorer, which asks the file manager to show a file by its URI. Without a file
 * manager it runs xdg-open on the parent folder, and when neither can start it returns the start
 * error. It also tests platform::file_manager_show_items, which tells a file manager that never
 * replies apart from one that is absent. While they exist, fake file manager and opener objects
 * record the calls they receive.
 */
#include "desktop/reveal.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/file_manager.hpp"
#include "support/browser_double.hpp"
#include "support/fake_file_manager.hpp"
#include "support/temp_dir.hpp"

namespace corvane::desktop {
namespace {

using test::FakeFileManager;
using test::FakeXdgOpen;
using test::TempDir;

class RevealTest : public ::testing::Test {
 protected:
  std::expected<void, std::string> reveal(const std::filesystem::path& path) {
    return block_on(runtime_, reveal_in_explorer(runtime_, path));
  }
  std::filesystem::path make_file(const std::string& name) {
    const auto path = dir_.path() / name;
    std::ofstream(path) << "x";
    return path;
  }

  AsyncRuntime runtime_{2, 2};
  TempDir dir_;
};

TEST_F(RevealTest, FileManagerReceivesTheFileUri) {
  FakeFileManager file_manager;
  FakeXdgOpen opener;
  const auto path = make_file("report é #1.txt");

  ASSERT_TRUE(reveal(path).has_value());

  const auto calls = file_manager.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].size(), 1u);
  // Spaces, é and # are percent-encoded, with é as its two UTF-8 bytes C3 A9, while the slashes of
  // the path stay as they are.
  EXPECT_EQ(calls[0][0], "file://" + dir_.path().string() + "/report%20%C3%A9%20%231.txt");
}

TEST_F(RevealTest, WithoutFileManagerTheParentFolderGoesToTheOpener) {
  FakeXdgOpen opener;
  const auto path = make_file("corvane-diagnostics-CV-0000-0000.txt");

  ASSERT_TRUE(reveal(path).has_value());

  // The opener receives the parent folder's URI, not the file's.
  EXPECT_EQ(opener.argv(), "file://" + dir_.path().string() + "\n");
}

TEST_F(RevealTest, WithoutFileManagerOrOpenerTheStartErrorIsTheAnswer) {
  const char* saved = std::getenv("PATH");
  const std::string saved_path = saved ? saved : "";
  TempDir empty;
  ::setenv("PATH", empty.path().c_str(), 1);
  const auto outcome = reveal(make_file("a.txt"));
  ::setenv("PATH", saved_path.c_str(), 1);

  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "xdg-open could not be started: No such file or directory");
}

TEST_F(RevealTest, RelativePathIsRefusedBeforeAnythingStarts) {
  FakeFileManager file_manager;
  const auto outcome = reveal("relative/a.txt");
  ASSERT_FALSE(outcome.has_value());
  // The relative path is refused before any call reaches the file manager.
  EXPECT_TRUE(file_manager.calls().empty());
}

TEST(FileManagerShowItems, SilentFileManagerIsATimeOutNotAnAbsence) {
  // With answer false the fake takes the call without replying, so the 300 ms wait ends in
  // TimedOut. The call is still recorded.
  FakeFileManager file_manager(/*answer=*/false);
  const auto outcome = platform::file_manager_show_items("file:///tmp/x", std::chrono::milliseconds(300));
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(*outcome, platform::ShowItemsOutcome::TimedOut);
  EXPECT_EQ(file_manager.calls().size(), 1u);
}

TEST(FileManagerShowItems, NameReleasedReadsAsAbsent) {
  { FakeFileManager file_manager; }
  const auto outcome = platform::file_manager_show_items("file:///tmp/x", std::chrono::milliseconds(2000));
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(*outcome, platform::ShowItemsOutcome::Absent);
}

}  // namespace
}  // namespace corvane::desktop
