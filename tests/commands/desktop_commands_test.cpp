/*
 * Drives the clipboard and file-import commands through dispatch_command against a TestApp whose
 * scripted shell records each call, then checks the JSON each command answers. The clipboard tests
 * pin a 16,777,216-byte write limit and a 1,048,576-byte read cut that backs off to a UTF-8
 * character boundary. The import tests write files into a temporary directory and script the
 * open-file dialog to return one of them. They then check the answer or its structured refusal,
 * the filter the dialog was given, and the key order the import builders produce.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "crypto/base64.hpp"
#include "desktop/file_imports.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace corvane::commands {
namespace {

namespace fs = std::filesystem;
using test::PendingCall;
using test::TestApp;

// Writes in binary mode so embedded NULs, byte order marks and high bytes reach disk unchanged; an
// existing file is truncated first.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Records a test failure if dispatch_command declines the call, then blocks on the PendingCall
// until its one answer arrives; args defaults to an empty JSON object.
CommandOutcome call(TestApp& t, const char* name, std::string_view args = "{}") {
  PendingCall pending;
  EXPECT_TRUE(dispatch_command(t.app, pending.make(name, args)));
  return pending.wait();
}

TEST(ClipboardCommands, WriteLimitAndReadCut) {
  TestApp t;
  // Exactly 16,777,216 bytes is the largest text a write accepts; the second write adds one byte
  // to go past it.
  const std::string at_limit(16'777'216, 'a');
  auto written = call(t, "clipboard_write", nlohmann::json{{"text", at_limit}}.dump());
  ASSERT_TRUE(written.has_value()) << written.error();
  // A successful write answers JSON null.
  EXPECT_EQ(*written, nullptr);
  EXPECT_EQ(t.shell->clipboard_text()->size(), at_limit.size());

  // At 16,777,217 bytes the write is refused with user-facing text, and the clipboard still holds
  // the earlier 16,777,216 bytes.
  auto refused = call(t, "clipboard_write", nlohmann::json{{"text", at_limit + "b"}}.dump());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "That is too much text to copy.");
  EXPECT_EQ(t.shell->clipboard_text()->size(), at_limit.size()) << "refused before the clipboard is touched";

  // 1,048,577 bytes whose byte 1,048,576 (0-based 1,048,575) is the middle of a euro sign.
  const std::string euro = "\xE2\x82\xAC";
  // 1,048,574 + 3 = 1,048,577 bytes. A cut at 1,048,576 would keep only two of the euro sign's
  // three bytes, so the read drops the whole character and returns just the 1,048,574 x's.
  const std::string lead(1'048'574, 'x');
  t.shell->set_clipboard_text(lead + euro);
  auto cut = call(t, "clipboard_read");
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->get<std::string>(), lead) << "cut before the character, not inside it";

  // Exactly 1,048,576 ASCII bytes come back whole, so the cut only acts on longer text.
  t.shell->set_clipboard_text(std::string(1'048'576, 'y'));
  EXPECT_EQ(call(t, "clipboard_read")->get<std::string>().size(), 1'048'576u);
}

TEST(ClipboardCommands, ReadFailuresAnswerEmptyAndWriteFailuresTheirText) {
  TestApp t;
  // Reads never fail: an empty clipboard and a read error both answer an empty string, while a
  // write error is passed back as the command's error text.
  EXPECT_EQ(*call(t, "clipboard_read"), "") << "no text on the clipboard";
  t.shell->set_clipboard_text("kept");
  // Even with text on the clipboard, a read error answers empty rather than the kept text.
  t.shell->set_clipboard_read_error("clipboard busy");
  EXPECT_EQ(*call(t, "clipboard_read"), "");
  t.shell->set_clipboard_write_error("clipboard busy");
  auto refused = call(t, "clipboard_write", R"({"text":"x"})");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "clipboard busy");
}

// Each test gets its own temporary directory and TestApp; t_ is declared after dir_, so the app is
// destroyed before the directory is.
class ImportCommands : public ::testing::Test {
 protected:
  fs::path file(const std::string& name, const std::string& bytes) {
    write_file(dir_.path() / name, bytes);
    return dir_.path() / name;
  }
  // Scripts the dialog answer before dispatching, so the dialog the command opens returns path.
  CommandOutcome pick(const char* command, const fs::path& path, std::string_view args = "{}") {
    t_.shell->script_open_dialog(FileDialogAnswer(path));
    return call(t_, command, args);
  }
  test::TempDir dir_;
  TestApp t_;
};

TEST_F(ImportCommands, PdfAnswersAndRefusals) {
  // The 9-byte header "%PDF-1.7\n" plus 3,999,991 filler bytes makes exactly 4,000,000 bytes, the
  // largest size accepted. The answer carries the name, size and MIME type, and the base64 content
  // decodes back to the file.
  std::string exact = "%PDF-1.7\n" + std::string(4'000'000 - 9, 'p');
  auto accepted = pick("import_pdf", file("statement.pdf", exact));
  ASSERT_TRUE(accepted.has_value()) << accepted.error();
  EXPECT_EQ((*accepted)["name"], "statement.pdf");
  EXPECT_EQ((*accepted)["size"], 4'000'000);
  EXPECT_EQ((*accepted)["mime"], "application/pdf");
  EXPECT_EQ(crypto::base64_decode((*accepted)["content_b64"].get<std::string>()).value(), exact);

  // One byte over the limit answers too_large with both the limit and the size. A missing hyphen
  // after %PDF, the bare four bytes and an empty file each answer not_a_pdf. Refusals are
  // successful answers that carry an error object, not command errors.
  struct Case {
    const char* name;
    std::string bytes;
    const char* answer;
  } cases[] = {
      {"big.pdf", exact + "p", R"({"error":"too_large","limit":4000000,"size":4000001})"},
      {"fifth.pdf", "%PDF1.7 no hyphen", R"({"error":"not_a_pdf"})"},
      {"four.pdf", "%PDF", R"({"error":"not_a_pdf"})"},
      {"empty.pdf", "", R"({"error":"not_a_pdf"})"},
  };
  for (const auto& c : cases) {
    auto answer = pick("import_pdf", file(c.name, c.bytes));
    ASSERT_TRUE(answer.has_value()) << c.name;
    EXPECT_EQ(answer->dump(), c.answer) << c.name;
  }
  // Every pick opened a dialog; the first shows the filter the PDF import offers.
  const auto dialogs = t_.calls_of(ShellCall::Kind::OpenFileDialog);
  ASSERT_FALSE(dialogs.empty());
  EXPECT_EQ(dialogs.front().payload.dump(), R"({"extensions":["pdf"],"name":"PDF documents"})");
}

TEST_F(ImportCommands, CsvTextLosesItsByteOrderMarkAndUtf16IsRefused) {
  // The UTF-8 byte order mark EF BB BF is stripped from the returned text, and the answer holds
  // only name and text.
  auto answer = pick("import_csv", file("holdings.csv", "\xEF\xBB\xBFsymbol,qty\nINFY,3\n"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->dump(), R"({"name":"holdings.csv","text":"symbol,qty\nINFY,3\n"})");

  // Passing length 8 keeps the embedded NULs. FF FE is the UTF-16 little-endian mark, and the
  // bytes are refused as not_utf8 rather than converted.
  auto utf16 = pick("import_csv", file("wide.csv", std::string("\xFF\xFE" "a\0,\0b\0", 8)));
  ASSERT_TRUE(utf16.has_value());
  EXPECT_EQ(utf16->dump(), R"({"error":"not_utf8"})");

  // \xE9 on its own is not valid UTF-8, yet the import still answers a value; only its name is
  // checked here.
  auto bad_name = pick("import_csv", file("caf\xE9.csv", "a"));
  ASSERT_TRUE(bad_name.has_value());
  EXPECT_EQ((*bad_name)["name"], "caf\xEF\xBF\xBD.csv") << "an undecodable name byte becomes U+FFFD";
}

// Every refusal of the picked file answers at once; a FIFO never hangs the import.
TEST_F(ImportCommands, OddPicksAnswerAtOnce) {
  // All three carry a .csv name, so the refusal comes from the file type and not the extension;
  // the symlink is refused even though its target is a regular file.
  ASSERT_EQ(::mkfifo((dir_.path() / "pipe.csv").c_str(), 0600), 0);
  fs::create_directory(dir_.path() / "folder.csv");
  fs::create_symlink(file("real.csv", "a,b"), dir_.path() / "link.csv");
  for (const char* name : {"pipe.csv", "folder.csv", "link.csv"}) {
    auto answer = pick("import_csv", dir_.path() / name);
    ASSERT_TRUE(answer.has_value()) << name;
    EXPECT_EQ(answer->dump(), R"({"error":"not_a_regular_file"})") << name;
  }
}

// A cancelled dialog and a pick that is not a local file both answer null; scripting no dialog
// answer at all makes the command fail with "channel closed".
TEST_F(ImportCommands, CancelAnswersNullAndALostDialogChannelClosed) {
  t_.shell->script_open_dialog(FileDialogAnswer(std::nullopt));
  EXPECT_EQ(*call(t_, "import_pdf"), nullptr);
  t_.shell->script_open_dialog(FileDialogAnswer(std::nullopt));
  EXPECT_EQ(*call(t_, "import_csv"), nullptr);
  t_.shell->script_open_dialog(FileDialogAnswer(std::unexpected(std::string(kFileDialogNotLocal))));
  EXPECT_EQ(*call(t_, "import_pdf"), nullptr) << "a pick that is not a local file";
  // A bare std::nullopt here scripts no dialog answer at all, unlike
  // FileDialogAnswer(std::nullopt), which is a cancel.
  t_.shell->script_open_dialog(std::nullopt);
  auto lost = call(t_, "import_csv");
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error(), "channel closed");
}

// With no extensions key, or with null, the default three are offered. Listed entries keep their
// order. "*", "x y", the empty string, "a) (*" and the 17-character entry are dropped, while
// "c++", "my_ext-2" and the 16-character entry survive. An empty result is sent as an empty list.
TEST_F(ImportCommands, DataFileFilters) {
  struct Case {
    const char* args;
    std::vector<std::string> offered;
  } cases[] = {
      {R"({})", {"csv", "txt", "tsv"}},
      {R"({"extensions":null})", {"csv", "txt", "tsv"}},
      {R"({"extensions":["json"]})", {"json"}},
      {R"({"extensions":["a) (*"]})", {}},
      {R"({"extensions":[]})", {}},
      {R"({"extensions":["csv","*","x y","c++","my_ext-2","","abcdefghijklmnopq","abcdefghijklmnop"]})",
       {"csv", "c++", "my_ext-2", "abcdefghijklmnop"}},
  };
  for (const auto& c : cases) {
    // Each dialog is cancelled so that only the filter matters; the last recorded dialog call
    // belongs to this case.
    t_.shell->script_open_dialog(FileDialogAnswer(std::nullopt));
    EXPECT_EQ(*call(t_, "import_csv", c.args), nullptr) << c.args;
    const auto filter = t_.calls_of(ShellCall::Kind::OpenFileDialog).back().payload;
    EXPECT_EQ(filter["name"], "Data files");
    EXPECT_EQ(filter["extensions"].get<std::vector<std::string>>(), c.offered) << c.args;
  }
}

// The builders keep the listing order; the command answer's own order is the
// shared answer type's.
TEST(ImportAnswers, BuilderKeyOrder) {
  test::TempDir dir;
  write_file(dir.path() / "a.pdf", "%PDF-");
  write_file(dir.path() / "b.csv", "x");
  // The PDF builder emits name, size, mime and content_b64 in that order; content_b64 is the
  // base64 of the five bytes written above.
  EXPECT_EQ(imports::read_picked_pdf(dir.path() / "a.pdf").dump(),
            R"({"name":"a.pdf","size":5,"mime":"application/pdf","content_b64":"JVBERi0="})");
  EXPECT_EQ(imports::read_picked_csv(dir.path() / "b.csv").dump(), R"({"name":"b.csv","text":"x"})");
  // No path (a cancel) builds JSON null, and the root directory is refused as not a regular file.
  EXPECT_EQ(imports::read_picked_csv(std::nullopt).dump(), "null");
  EXPECT_EQ(imports::read_picked_pdf(fs::path("/")).dump(), R"({"error":"not_a_regular_file"})");
}

}  // namespace
}  // namespace corvane::commands
