/*
 * Checks walk_update_archive against gzip-compressed tar archives that are built in memory with
 * libarchive, for both the AppImage and the app archive kinds. verdict folds the walk's three
 * outcomes into one string: the error text, "holds" or "does not hold". Each case table can
 * therefore compare one expected string per archive. The cases cover how many payloads an archive
 * holds, the case of the extension, unsafe entry paths, where links point, and a stream that
 * cannot be read at all.
 */
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

#include "updates/archive_walk.hpp"

namespace corvane::updates {
namespace {

// The members are tested in this order: a directory flag wins over a symlink target, and a symlink
// target wins over data. An entry with none of them set is an empty regular file.
struct Entry {
  std::string path;
  std::string data;                // a regular file's bytes
  std::string symlink;             // set: a symbolic link to this target
  bool directory = false;
};

// A gzip-compressed pax tar archive of the entries, made with libarchive.
std::string tar_gz(const std::vector<Entry>& entries) {
  // libarchive writes the whole compressed archive into this fixed 1 MiB buffer and records its
  // length in used, so every case's entries must compress to fit.
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    // Every entry gets mode 0755, so permissions never decide a case.
    archive_entry_set_perm(entry, 0755);
    if (e.directory) {
      archive_entry_set_filetype(entry, AE_IFDIR);
    } else if (!e.symlink.empty()) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, e.symlink.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    }
    archive_write_header(writer, entry);
    // Data is written only for non-empty bytes, and the size was set from the same string above,
    // so the header and the body agree.
    if (!e.data.empty()) archive_write_data(writer, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing flushes the gzip trailer into the buffer; used is read only after this.
  archive_write_close(writer);
  archive_write_free(writer);
  return std::string(buffer.data(), used);
}

// Bytes that the AppImage check accepts, padded so that the "plain text" case differs from them in
// content and not just in length.
const std::string kAppImage = std::string("\x7f" "ELF") + std::string(4, '\0') + "AI" + std::string(1, '\x02') +
                              std::string(21, 'x');
const std::string kMachO = "\xCF\xFA\xED\xFE" + std::string(12, 'm');

std::string verdict(const std::string& bytes, ArchiveKind kind) {
  const auto walked = walk_update_archive(bytes, kind);
  // A failed walk carries its own message, which becomes the verdict as it stands.
  if (!walked) return walked.error();
  return *walked ? "holds" : "does not hold";
}

TEST(ArchiveWalk, AppImageArchives) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::string expected;
  } cases[] = {
      {"one AppImage", {{"Corvane.AppImage", kAppImage}}, "holds"},
      {"with a directory", {{"dist", "", "", true}, {"dist/Corvane.AppImage", kAppImage}}, "holds"},
      {"an extra README", {{"Corvane.AppImage", kAppImage}, {"README", "read me"}},
       "AppImage archive contains an unexpected payload."},
      {"two AppImages", {{"a.AppImage", kAppImage}, {"b.AppImage", kAppImage}},
       "Update archive contains multiple AppImages."},
      {"lower-case extension", {{"Corvane.appimage", kAppImage}}, "AppImage archive contains an unexpected payload."},
      {"not an AppImage inside", {{"Corvane.AppImage", "plain text, long enough"}}, "does not hold"},
      {"climbing path", {{"../x.AppImage", kAppImage}}, "Update archive contains an unsafe path."},
      {"backslash path", {{"a\\..\\b.AppImage", kAppImage}}, "Update archive contains an unsafe path."},
      {"absolute path", {{"/x.AppImage", kAppImage}}, "Update archive contains an unsafe path."},
      {"empty archive", {}, "does not hold"},
  };
  // Every case is packed with the same tar_gz writer and checked as an AppImage archive.
  for (const auto& c : cases) EXPECT_EQ(verdict(tar_gz(c.entries), ArchiveKind::AppImage), c.expected) << c.name;
  // Bytes that begin like gzip but are not gzip are an error ("Invalid update archive entry."),
  // not "does not hold" as the empty archive is.
  EXPECT_EQ(verdict("\x1f\x8b" "not really gzip", ArchiveKind::AppImage), "Invalid update archive entry.");
}

TEST(ArchiveWalk, AppArchives) {
  // Links are resolved from the link's own directory. ../Contents from Corvane.app/Contents stays
  // inside the app. ../../x reaches the archive root, outside the app, and is refused.
  const Entry executable{"Corvane.app/Contents/MacOS/Corvane", kMachO};
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::string expected;
  } cases[] = {
      {"the executable", {{"Corvane.app", "", "", true}, executable}, "holds"},
      {"no executable", {{"Corvane.app/Contents/Info.plist", "<plist/>"}}, "does not hold"},
      {"a link climbing one level", {executable, {"Corvane.app/Contents/link", "", "../Contents"}}, "holds"},
      {"a link climbing two levels", {executable, {"Corvane.app/Contents/link", "", "../../x"}},
       "Update archive link escapes the app."},
      {"an absolute link", {executable, {"Corvane.app/Contents/link", "", "/etc/passwd"}},
       "Update archive link escapes the app."},
      {"two apps", {executable, {"Other.app/x", "x"}}, "macOS update contains multiple apps."},
      {"not an app", {{"Corvane/Contents/MacOS/Corvane", kMachO}}, "macOS update contains an unexpected payload."},
      {"climbing path", {{"Corvane.app/../x", "x"}}, "Update archive contains an unsafe path."},
  };
  // The same tar_gz writer, checked as an app archive: an absolute link target, a second top-level
  // .app, or an executable outside any .app each give their own message.
  for (const auto& c : cases) EXPECT_EQ(verdict(tar_gz(c.entries), ArchiveKind::App), c.expected) << c.name;
}

}  // namespace
}  // namespace corvane::updates
