/*
 * Decides whether downloaded update bytes may be handed to an installer. verify_update_artifact
 * checks three things in order: the minisign signature, then the receipt's length and SHA-256,
 * then a format test chosen by the receipt's package kind. It returns a user-facing text at the
 * first step that fails. The deb, NSIS and AppImage tests look only at the fixed structures of
 * those formats, while gzip-compressed AppImage or app updates go to the archive walk instead.
 */
#include "updates/artifact_check.hpp"

#include <charconv>
#include <cstdint>

#include "crypto/sha256.hpp"
#include "text/utf8.hpp"
#include "updates/archive_walk.hpp"
#include "updates/minisign.hpp"
#include "updates/update_texts.hpp"

namespace corvane::updates {
namespace {

// Returns an empty view when the text is all white space, and otherwise the view from the first to
// the last non-space character, so " 12 " gives "12".
std::string_view trim_ascii_space(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Reads an ar member's ten-byte size field, which is decimal padded with spaces: "1234      "
// gives 1234. Only digits after an optional plus are taken. A value too large for 64 bits makes
// from_chars fail, so it also gives nullopt.
std::optional<std::uint64_t> member_size(std::string_view field) {
  if (!text::is_valid_utf8(field)) return std::nullopt;
  field = trim_ascii_space(field);
  if (field.starts_with('+')) field.remove_prefix(1);
  if (field.empty() || field.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t size = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), size);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return size;
}

// Assembles the value from the highest byte down, so bytes 80 00 00 00 give 0x80, that is 128. The
// caller must make sure that at + 4 lies within the bytes.
std::uint32_t little_endian_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// An ELF file carrying the AppImage type 2 marker, which is the bytes 'A', 'I' and 2 at offsets 8
// to 10.
bool is_appimage(std::string_view bytes) {
  return bytes.size() >= 11 && bytes.starts_with("\x7f" "ELF") && bytes[8] == 'A' && bytes[9] == 'I' &&
         bytes[10] == 2;
}

bool is_nsis_installer(std::string_view bytes) {
  if (bytes.size() < 64 || !bytes.starts_with("MZ")) return false;
  // The PE header's offset, read from offset 60 of the MZ header. It is held in 64 bits so that
  // header + 4 cannot wrap.
  const std::uint64_t header = little_endian_u32(bytes, 60);
  if (header + 4 > bytes.size()) return false;
  if (bytes.substr(header, 4) != std::string_view("PE\0\0", 4)) return false;
  // The marker may appear anywhere in the file, not only in a particular section.
  return bytes.find("NullsoftInst") != std::string_view::npos;
}

// A deb is an ar archive: an eight-byte signature, then members that each start with a 60-byte
// header. The header holds the name in bytes 0 to 15, the decimal size in bytes 48 to 57 and the
// terminator "`\n" in bytes 58 and 59.
bool is_deb_package(std::string_view bytes) {
  if (bytes.size() <= 8 || !bytes.starts_with("!<arch>\n")) return false;
  bool version_ok = false;
  bool control_ok = false;
  bool data_ok = false;
  std::uint64_t offset = 8;
  const std::uint64_t length = bytes.size();
  while (offset < length) {
    if (length - offset < 60) return false;
    const std::string_view header = bytes.substr(offset, 60);
    if (header.substr(58, 2) != "`\n") return false;
    std::string_view name = header.substr(0, 16);
    if (!text::is_valid_utf8(name)) return false;
    name = trim_ascii_space(name);
    while (name.ends_with('/')) name.remove_suffix(1);
    const auto size = member_size(header.substr(48, 10));
    // Compared as a difference, so no sum of offset and size can wrap.
    if (!size || *size > length - (offset + 60)) return false;
    const std::string_view data = bytes.substr(offset + 60, *size);
    // A later member with the same name overwrites the flag, so the last debian-binary member
    // decides, and it must hold exactly "2.0\n".
    if (name == "debian-binary") version_ok = *size == 4 && data == "2.0\n";
    // The control and data names match by prefix, so any compression suffix passes, but an empty
    // member does not.
    if (name.starts_with("control.tar")) control_ok = *size != 0;
    if (name.starts_with("data.tar")) data_ok = *size != 0;
    offset += 60 + *size;
    // Member data is padded to an even length, so a 5-byte member puts the next header at offset +
    // 66. The padding may push offset past the end, which ends the loop.
    if (*size % 2 == 1) offset += 1;
  }
  return version_ok && control_ok && data_ok;
}

std::expected<void, std::string> verify_update_artifact(const Receipt& receipt, std::string_view bytes,
                                                        std::string_view signature_text, std::string_view key_text) {
  // The signature is checked first, so the length and digest comparisons only ever run on signed
  // bytes.
  if (auto signed_ok = verify_minisign(bytes, signature_text, key_text); !signed_ok) return signed_ok;
  // The receipt's digest is folded to lower case before the comparison, since the acceptance rules
  // allow either case of hex digit.
  if (bytes.size() != receipt.bytes || crypto::sha256_hex(bytes) != lower_ascii(receipt.sha256)) {
    return std::unexpected(std::string(texts::kBytesMismatch));
  }
  const bool gzip = bytes.starts_with("\x1f\x8b");
  // Starts as false, so a kind that has no test for its bytes, such as a non-gzip app, ends in the
  // wrong-format refusal.
  std::expected<bool, std::string> format_ok = false;
  switch (receipt.package) {
    case PackageKind::Deb: format_ok = is_deb_package(bytes); break;
    case PackageKind::Nsis: format_ok = is_nsis_installer(bytes); break;
    // The archive walk runs only here, after the signature and the digest passed.
    case PackageKind::AppImage:
      if (gzip) {
        format_ok = walk_update_archive(bytes, ArchiveKind::AppImage);
      } else {
        format_ok = is_appimage(bytes);
      }
      break;
    case PackageKind::App:
      if (gzip) format_ok = walk_update_archive(bytes, ArchiveKind::App);
      break;
  }
  // An error from the archive walk is passed on with its own text, while a plain false becomes the
  // generic wrong-format text.
  if (!format_ok) return std::unexpected(format_ok.error());
  if (!*format_ok) return std::unexpected(std::string(texts::kWrongFormat));
  return {};
}

}  // namespace corvane::updates
