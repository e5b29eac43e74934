/*
 * Tests the diagnostics export, reveal and event commands through ReportHost. Each export needs a
 * preview id, and the scripted save-dialog answer decides where the text goes. The tests show that
 * only .txt names are accepted, with a bare name gaining .txt. Only the latest eight previews stay
 * valid, and reveal accepts only existing paths this host saved, sending them to the file manager
 * or opening the folder. App events must match the 35-name contract exactly, and outcomes are
 * compared as the strings shown builds.
 */
#include <gtest/gtest.h>

#include "diag/diagnostic_log.hpp"
#include "diagnostics/diagnostic_events.hpp"
#include "diagnostics/report/report_host.hpp"
#include "support/browser_double.hpp"
#include "support/fake_file_manager.hpp"
#include "support/temp_dir.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;

// True when any diagnostic ring line ends with the suffix; used to check that a save logged its
// action with the report ref.
bool ring_has(const std::string& suffix) {
  for (const auto& line : diag::diagnostic_ring_snapshot()) {
    if (line.ends_with(suffix)) return true;
  }
  return false;
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class ExportTest : public ReportTest {
 protected:
  // Scripts the next save-dialog answer before calling export; passing no answer at all makes the
  // dialog channel close.
  commands::CommandOutcome export_to(std::optional<FileDialogAnswer> answer, const std::string& id) {
    host_.shell().script_save_dialog(std::move(answer));
    return host_.call("diagnostics_export", {{"reportId", id}});
  }
  commands::CommandOutcome export_as(const std::string& name, const std::string& id) {
    return export_to(FileDialogAnswer(dir_.path() / name), id);
  }
  commands::CommandOutcome reveal(const std::string& path) { return host_.call("diagnostics_reveal", {{"path", path}}); }

  ReportHost host_;
  TempDir dir_;
};

TEST_F(ExportTest, DialogOutcomesAndFileNames) {
  const auto preview = host_.preview();
  const std::string id = preview["id"];
  const std::string ref = preview["ref"];
  const std::string text = preview["text"];

  // Three dialog outcomes: a cancel gives null, while a closed channel and a non-local location
  // give errors; all three opened a dialog and none wrote a file.
  EXPECT_EQ(shown(export_to(FileDialogAnswer(std::nullopt), id)), "answer null");
  EXPECT_EQ(shown(export_to(std::nullopt, id)), "error \"channel closed\"");
  EXPECT_EQ(shown(export_to(FileDialogAnswer(std::unexpected(std::string(kFileDialogNotLocal))), id)),
            "error \"The chosen location is not a local file.\"");
  const auto dialogs = host_.dialogs();
  ASSERT_EQ(dialogs.size(), 3u);
  // The suggested name carries the preview's ref, and the filter allows only txt.
  EXPECT_EQ(dialogs[0].name, "corvane-diagnostics-" + ref + ".txt");
  EXPECT_EQ(dialogs[0].payload, json::parse(R"({"name":"Diagnostic text","extensions":["txt"]})"));
  EXPECT_TRUE(names_in(dir_.path()).empty());

  struct Case {
    std::string chosen;
    std::optional<std::string> saved_as;  // none: refused
  };
  // A name without an extension gains .txt and an upper-case .txt is kept. A name of just '.txt'
  // is treated as bare and becomes '.txt.txt', and an empty or other extension is refused.
  const std::vector<Case> cases = {
      {"report", "report.txt"},
      {"REPORT.TXT", "REPORT.TXT"},
      {".txt", ".txt.txt"},
      {"report.", std::nullopt},
      {"report.log", std::nullopt},
      {"report.txt.bak", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto outcome = export_as(c.chosen, id);
    if (c.saved_as) {
      const auto path = dir_.path() / *c.saved_as;
      EXPECT_EQ(shown(outcome), "answer " + json(path.string()).dump()) << c.chosen;
      EXPECT_EQ(read_file(path), text) << c.chosen;
    } else {
      EXPECT_EQ(shown(outcome), "error \"Choose a .txt filename for the reviewed diagnostic text.\"") << c.chosen;
    }
  }
  // Only the three accepted names exist, so refused names wrote nothing.
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{".txt.txt", "REPORT.TXT", "report.txt"}));
  EXPECT_TRUE(ring_has(" action support.diagnostics.saved " + ref));
}

TEST_F(ExportTest, UnwritableTargetSavesNothingAndIsNotRevealable) {
  const std::string id = host_.preview()["id"];
  std::filesystem::create_directory(dir_.path() / "taken.txt");
  // The errno text follows a fixed prefix, and nothing is left beside the directory.
  EXPECT_EQ(shown(export_as("taken.txt", id)), "error \"Could not save the file: Is a directory\"");
  EXPECT_EQ(shown(export_as("missing/r.txt", id)), "error \"Could not save the file: No such file or directory\"");
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"taken.txt"});
  // A failed save does not make its path revealable.
  EXPECT_EQ(shown(reveal((dir_.path() / "taken.txt").string())),
            "error \"That file was not saved by this app in this session.\"");
}

TEST_F(ExportTest, TheNinthPreviewExpiresTheFirst) {
  std::vector<std::string> ids;
  // Nine previews with distinct ids; the ninth pushes the first out.
  for (int i = 0; i < 9; ++i) ids.push_back(host_.preview()["id"]);
  // Refused before any dialog opens.
  for (const std::string& gone : {ids[0], std::string("0123456789abcdef0123456789abcdef")}) {
    // An expired id and one that was never issued are refused the same way, without opening a
    // dialog.
    EXPECT_EQ(shown(host_.call("diagnostics_export", {{"reportId", gone}})),
              "error \"That diagnostic preview expired. Build and review it again.\"");
  }
  // Ids 1 to 8 stay valid across repeated exports, so exporting does not use a preview up.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 1; i < ids.size(); ++i) {
      const auto name = "r" + std::to_string(i) + ".txt";
      EXPECT_EQ(shown(export_as(name, ids[i])), "answer " + json((dir_.path() / name).string()).dump());
    }
  }
  // A refused export never opened the dialog.
  EXPECT_EQ(host_.dialogs().size(), 16u);
}

TEST_F(ExportTest, RevealShowsOnlyFilesSavedInThisRun) {
  const std::string id = host_.preview()["id"];
  const auto saved = dir_.path() / "a.txt";
  ASSERT_TRUE(export_as("a.txt", id).has_value());
  std::ofstream(dir_.path() / "b.txt") << "not ours";
  const std::string uri = "file://" + saved.string();
  {
    FakeFileManager file_manager;
    EXPECT_EQ(shown(reveal(saved.string())), "answer null");
    // A path with a doubled slash and a dot segment resolves to the saved file, and both calls
    // pass the same file URI to the file manager.
    EXPECT_EQ(shown(reveal(dir_.path().string() + "//./a.txt")), "answer null");
    EXPECT_EQ(file_manager.wait_for_calls(2), (std::vector<std::vector<std::string>>{{uri}, {uri}}));
    EXPECT_EQ(shown(reveal((dir_.path() / "b.txt").string())),
              "error \"That file was not saved by this app in this session.\"");
    // A relative name is refused even though a.txt was saved, so matching needs the full path.
    EXPECT_EQ(shown(reveal("a.txt")), "error \"That file was not saved by this app in this session.\"");
  }
  {
    FakeXdgOpen opener;
    EXPECT_EQ(shown(reveal(saved.string())), "answer null");
    // Once the fake file manager is gone, the folder is opened instead of the file.
    EXPECT_EQ(opener.argv(), "file://" + dir_.path().string() + "\n");
  }
  {
    ReportHost later;  // a new launch remembers nothing
    EXPECT_EQ(shown(later.call("diagnostics_reveal", {{"path", saved.string()}})),
              "error \"That file was not saved by this app in this session.\"");
  }
  // A saved file that was deleted is no longer revealable.
  std::filesystem::remove(saved);
  EXPECT_EQ(shown(reveal(saved.string())), "error \"That file was not saved by this app in this session.\"");
}

TEST_F(ExportTest, EventsOfTheContractOnly) {
  EXPECT_EQ(shown(host_.call("diagnostics_event", {{"event", "nav.chat"}})), "answer null");
  const auto ring = diag::diagnostic_ring_snapshot();
  ASSERT_FALSE(ring.empty());
  EXPECT_TRUE(ring.back().ends_with(" ui nav.chat")) << ring.back();
  // A case difference, an empty name, a trailing space and an 81-character name are all refused,
  // and none of them reaches the ring.
  for (const std::string& refused : std::vector<std::string>{"Nav.chat", "", "nav.chat ", std::string(81, 'a')}) {
    EXPECT_EQ(shown(host_.call("diagnostics_event", {{"event", refused}})), "error \"That app event is not allowed.\"")
        << refused;
  }
  EXPECT_EQ(diag::diagnostic_ring_snapshot().back(), ring.back());
}

TEST(DiagnosticEventContract, ThirtyFiveShortNamesAndABrokenContractIsReported) {
  const auto names = json::parse(diagnostics::diagnostic_event_contract());
  // Every contract name is at most 20 characters and passes the check against the same contract.
  ASSERT_EQ(names.size(), 35u);
  for (const auto& name : names) {
    EXPECT_LE(name.get<std::string>().size(), 20u) << name;
    EXPECT_TRUE(diagnostics::check_diagnostic_event(diagnostics::diagnostic_event_contract(), name.get<std::string>()));
  }
  // Unparsable JSON, an object, and an array holding a non-string all give the
  // contract-unavailable error instead of an event refusal.
  for (const char* broken : {"{", "{\"a\":1}", "[\"nav.chat\", 3]"}) {
    const auto checked = diagnostics::check_diagnostic_event(broken, "nav.chat");
    ASSERT_FALSE(checked.has_value()) << broken;
    EXPECT_EQ(checked.error(), "Diagnostic event contract is unavailable.") << broken;
  }
}

}  // namespace
}  // namespace corvane::test
