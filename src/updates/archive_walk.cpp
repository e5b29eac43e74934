/*
 * Reads a gzip-compressed tar update from memory with libarchive and decides whether its payload
 * suits the given kind, refusing with a message at the first bad entry. Every entry path must
 * split into safe components. In an AppImage archive, every regular file must end in .AppImage,
 * and the result is true only when exactly one of them has a first 16 bytes that pass is_appimage.
 * In an app archive, every named entry must sit under one *.app directory and its links must stay
 * inside it; the result is true once a file in Contents/MacOS starts with one of two 4-byte
 * signatures.
 */
#include "updates/archive_walk.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <vector>

#include "text/utf8.hpp"
#include "updates/artifact_check.hpp"

namespace corvane::updates {
namespace {

// Caps the number of headers read, so an archive with a huge entry count is refused instead of
// being walked to its end.
constexpr std::size_t kMostEntries = 100000;

std::unexpected<std::string> refuse(const char* text) { return std::unexpected(std::string(text)); }

struct ArchiveFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

// The components of a path split at "/"; nothing for a path with a root, an empty
// component, "..", or a component holding "\".
std::optional<std::vector<std::string_view>> safe_components(std::string_view path) {
  // A leading slash counts as a root, while empty pieces from doubled or trailing slashes are
  // dropped rather than refused. Example: "a//b/" gives {a, b}, and "." is kept here.
  if (path.starts_with('/')) return std::nullopt;
  std::vector<std::string_view> components;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    if (component == ".." || component.find('\\') != std::string_view::npos) return std::nullopt;
    if (!component.empty()) components.push_back(component);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return components;
}

// The plain names among the components ("." dropped), valid UTF-8 only.
std::vector<std::string_view> plain_names(const std::vector<std::string_view>& components) {
  std::vector<std::string_view> names;
  for (const auto component : components) {
    if (component != "." && text::is_valid_utf8(component)) names.push_back(component);
  }
  return names;
}

std::string read_head(archive* reader, std::size_t count) {
  std::string head(count, '\0');
  const la_ssize_t n = archive_read_data(reader, head.data(), count);
  // A failed read (negative n) leaves an empty head, which none of the later size or signature
  // checks accepts.
  head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return head;
}

bool has_appimage_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // A name that is only an extension (".AppImage") has none.
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "AppImage";
}

// A link target walked from the depth of the link's own directory.
bool link_stays_inside(std::string_view target, std::size_t components_above) {
  if (target.starts_with('/')) return false;
  // The link lives in the directory above its own name, so depth starts at components_above - 1.
  // Example: a link at App.app/Contents/x starts at depth 2. For target ../../y, the first ".."
  // brings it to 1 and the second is refused, because depth 1 is the top .app directory.
  std::size_t depth = components_above > 0 ? components_above - 1 : 0;
  while (!target.empty()) {
    const auto slash = target.find('/');
    const std::string_view component = target.substr(0, slash);
    if (component == "..") {
      if (depth <= 1) return false;
      --depth;
    } else if (component.find('\\') != std::string_view::npos) {
      return false;
    } else if (!component.empty() && component != ".") {
      ++depth;
    }
    if (slash == std::string_view::npos) break;
    target.remove_prefix(slash + 1);
  }
  return true;
}

}  // namespace

std::expected<bool, std::string> walk_update_archive(std::string_view bytes, ArchiveKind kind) {
  std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
  // Only the gzip filter and the tar format are enabled, so an archive in any other format is
  // refused.
  if (!reader || archive_read_support_filter_gzip(reader.get()) != ARCHIVE_OK ||
      archive_read_support_format_tar(reader.get()) != ARCHIVE_OK ||
      archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return refuse("Invalid update archive entry.");
  }
  std::size_t entries = 0;
  std::size_t appimages = 0;
  bool executable = false;
  std::optional<std::string> app_name;
  for (;;) {
    archive_entry* entry = nullptr;
    const int read = archive_read_next_header(reader.get(), &entry);
    if (read == ARCHIVE_EOF) break;
    // Warnings are accepted, so an entry that libarchive read with minor trouble is still checked
    // like any other.
    if (read != ARCHIVE_OK && read != ARCHIVE_WARN) return refuse("Invalid update archive entry.");
    if (++entries > kMostEntries) return refuse("Update archive contains too many entries.");
    const char* path = archive_entry_pathname(entry);
    if (path == nullptr) return refuse("Invalid update archive path.");
    const auto components = safe_components(path);
    if (!components) return refuse("Update archive contains an unsafe path.");
    const bool regular = archive_entry_filetype(entry) == AE_IFREG;

    if (kind == ArchiveKind::AppImage) {
      // Directories and links are skipped here; every regular file must carry the extension, but
      // only one whose head passes is_appimage is counted.
      if (!regular) continue;
      const std::string_view name = components->empty() ? std::string_view() : components->back();
      if (!has_appimage_extension(name)) return refuse("AppImage archive contains an unexpected payload.");
      const std::string head = read_head(reader.get(), 16);
      if (head.size() == 16 && is_appimage(head)) {
        if (++appimages > 1) return refuse("Update archive contains multiple AppImages.");
      }
      continue;
    }

    // "." and non-UTF-8 pieces are left out, so the first plain name is the top directory.
    // Example: App.app/Contents passes, while Other/App.app is refused.
    const auto names = plain_names(*components);
    if (!names.empty()) {
      const std::string_view first = names.front();
      if (first.size() < 4 || !first.ends_with(".app")) return refuse("macOS update contains an unexpected payload.");
      if (app_name && *app_name != first) return refuse("macOS update contains multiple apps.");
      app_name = std::string(first);
      // Only a regular file directly inside <app>/Contents/MacOS is read, and its first 4 bytes
      // decide whether the archive counts as executable.
      if (regular && names.size() == 4 && names[1] == "Contents" && names[2] == "MacOS") {
        const std::string head = read_head(reader.get(), 4);
        if (head == "\xCA\xFE\xBA\xBE" || head == "\xCF\xFA\xED\xFE") executable = true;
      }
    }
    // Any of the three marks makes the entry a link. Its target, taken from the symlink first and
    // then the hardlink, must stay inside the app, measured from the link's own directory.
    const bool names_link = archive_entry_symlink(entry) != nullptr || archive_entry_hardlink(entry) != nullptr ||
                            archive_entry_filetype(entry) == AE_IFLNK;
    if (names_link) {
      const char* target = archive_entry_symlink(entry);
      if (target == nullptr) target = archive_entry_hardlink(entry);
      if (target == nullptr) return refuse("Invalid update link.");
      if (!link_stays_inside(target, names.size())) return refuse("Update archive link escapes the app.");
    }
  }
  // An app archive succeeds only once an executable was found; any other kind needs exactly one
  // counted AppImage.
  return kind == ArchiveKind::App ? executable : appimages == 1;
}

}  // namespace corvane::updates
