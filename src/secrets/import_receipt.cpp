/*
 * Reads the import receipt file from the data directory and reports the import's state.
 * read_import_receipt opens the file without blocking, requires a regular file and reads it within
 * kImportReceiptLimit. parse_import_report accepts an object keyed by the nine kReportKeys, or an
 * array of nine values in that order, and refuses NUL bytes and repeated keys. Only version 2
 * passes. If import_lock cannot be taken at once, the state becomes "running". import_report_json
 * writes a report back under the same key names.
 */
#include "secrets/import_receipt.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>
#include <set>

#include "json/bounded_json.hpp"
#include "platform/unique_fd.hpp"

namespace corvane::secrets {
namespace {

using Unreadable = std::unexpected<std::string>;
// Most parse and read failures share this sentence; size, open and version failures have their
// own.
Unreadable unreadable() { return Unreadable(std::string(kReceiptUnreadableText)); }

// The order matters: an array receipt is read by position, and read_field switches on the index
// into this list.
constexpr std::array<std::string_view, 9> kReportKeys = {"version",  "ran",      "state",          "session",
                                                         "updated_at", "imported", "already_present", "skipped",
                                                         "unreadable"};

// Refuses a key repeated in any object of the document.
class RepeatedKeyCheck final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  // Each object opens a fresh key set, so the same key may appear in two different objects,
  // sibling or nested.
  bool start_object(std::size_t) override {
    keys_.emplace_back();
    return true;
  }
  bool key(string_t& name) override {
    // Once a repeat is seen, returning false aborts sax_parse, which then reports failure.
    repeated_ = repeated_ || !keys_.back().insert(name).second;
    return !repeated_;
  }
  bool end_object() override {
    keys_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  // Syntax errors also end the pass as a failure.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  std::vector<std::set<std::string>> keys_;
  bool repeated_ = false;
};

// Accepts a non-negative integer in either of the library's integer forms; floats, booleans,
// strings and negatives are unreadable. On the unsigned path a value above T's maximum, such as
// 4294967296 for uint32, is unreadable too.
template <class T>
std::expected<T, std::string> unsigned_field(const nlohmann::json& value) {
  if (!value.is_number_unsigned()) {
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<T>(value.get<std::int64_t>());
    return unreadable();
  }
  const auto number = value.get<std::uint64_t>();
  if (number > std::numeric_limits<T>::max()) return unreadable();
  return static_cast<T>(number);
}

std::expected<std::vector<std::string>, std::string> text_list(const nlohmann::json& value) {
  if (!value.is_array()) return unreadable();
  std::vector<std::string> texts;
  for (const auto& item : value) {
    // One element that is not a string rejects the whole list.
    if (!item.is_string()) return unreadable();
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

// Fills one field from its value; a missing value keeps the empty one.
std::expected<void, std::string> read_field(ImportReport& report, std::size_t field, const nlohmann::json& value) {
  auto text = [&](std::string& out) -> std::expected<void, std::string> {
    if (!value.is_string()) return unreadable();
    out = value.get<std::string>();
    return {};
  };
  auto list = [&](std::vector<std::string>& out) -> std::expected<void, std::string> {
    auto texts = text_list(value);
    if (!texts) return std::unexpected(std::move(texts.error()));
    out = std::move(*texts);
    return {};
  };
  // The cases follow kReportKeys: 0 version, 1 ran, 2 state, 3 session, 4 updated_at, 5 to 7 the
  // first three lists; default takes index 8, unreadable.
  switch (field) {
    case 0: {
      auto version = unsigned_field<std::uint32_t>(value);
      if (!version) return std::unexpected(std::move(version.error()));
      report.version = *version;
      return {};
    }
    case 1:
      if (!value.is_boolean()) return unreadable();
      report.ran = value.get<bool>();
      return {};
    case 2: return text(report.state);
    case 3: return text(report.session);
    case 4: {
      auto updated = unsigned_field<std::uint64_t>(value);
      if (!updated) return std::unexpected(std::move(updated.error()));
      report.updated_at = *updated;
      return {};
    }
    case 5: return list(report.imported);
    case 6: return list(report.already_present);
    case 7: return list(report.skipped);
    default: return list(report.unreadable);
  }
}

std::expected<std::string, std::string> read_receipt_bytes(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return unreadable();
  // The size from fstat is checked first, so a large file is refused without being read.
  if (static_cast<std::uint64_t>(info.st_size) > kImportReceiptLimit) {
    return std::unexpected(std::string(kReceiptTooLargeText));
  }
  std::string content;
  std::array<char, 65536> buffer{};
  // Reads in 64 KiB chunks until end of file, or until the content passes the limit, at most one
  // chunk beyond it.
  while (content.size() <= kImportReceiptLimit) {
    const auto got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return unreadable();
    }
    if (got == 0) break;
    content.append(buffer.data(), static_cast<std::size_t>(got));
  }
  // A file that grew past the limit after fstat is treated like an oversized one.
  if (content.size() > kImportReceiptLimit) return std::unexpected(std::string(kReceiptTooLargeText));
  return content;
}

}  // namespace

PageJson import_report_json(const ImportReport& report) {
  PageJson json;
  json["version"] = report.version;
  json["ran"] = report.ran;
  json["state"] = report.state;
  json["session"] = report.session;
  json["updated_at"] = report.updated_at;
  json["imported"] = report.imported;
  json["already_present"] = report.already_present;
  json["skipped"] = report.skipped;
  json["unreadable"] = report.unreadable;
  return json;
}

std::expected<ImportReport, std::string> parse_import_report(std::string_view text) {
  // The bounded reader first: it refuses a NUL byte, at which the library's own
  // reader would stop and take whatever follows for the end of the text.
  const auto parsed = json::parse_bounded(text);
  if (!parsed) return unreadable();
  RepeatedKeyCheck check;
  // A second pass, events only, over the same text, just to catch a key repeated within one
  // object.
  if (!nlohmann::json::sax_parse(text, &check)) return unreadable();
  const auto& document = *parsed;

  // An object receipt that leaves out keys gets these defaults: version 0, ran false, empty texts
  // and lists.
  ImportReport report{0, false, "", "", 0, {}, {}, {}, {}};
  if (document.is_array()) {
    // The array form must have exactly nine elements, read by position.
    if (document.size() != kReportKeys.size()) return unreadable();
    for (std::size_t field = 0; field < kReportKeys.size(); ++field) {
      if (auto read = read_field(report, field, document[field]); !read) return std::unexpected(read.error());
    }
    return report;
  }
  if (!document.is_object()) return unreadable();
  // In the object form, missing keys keep their defaults and unknown keys are ignored.
  for (std::size_t field = 0; field < kReportKeys.size(); ++field) {
    const auto value = document.find(std::string(kReportKeys[field]));
    if (value == document.end()) continue;
    if (auto read = read_field(report, field, *value); !read) return std::unexpected(read.error());
  }
  return report;
}

AsyncMutex& import_lock() {
  // One lock for the whole process, created on first use.
  static AsyncMutex lock;
  return lock;
}

std::expected<std::optional<ImportReport>, std::string> read_import_receipt(const std::filesystem::path& data_dir) {
  std::optional<ImportReport> report;
  const auto path = data_dir / kImportReceiptFile;
  const int raw = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // A missing file means there is no receipt, not an error; any other open failure, such as
  // permission denied, gives the open-failed text.
  if (raw < 0 && errno != ENOENT) return std::unexpected(std::string(kReceiptOpenFailedText));
  if (raw >= 0) {
    core::UniqueFd file(raw);
    struct stat info {};
    // A directory, FIFO or device at the path cannot be a receipt.
    if (::fstat(file.get(), &info) != 0) return unreadable();
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::string(kReceiptOpenFailedText));
    auto content = read_receipt_bytes(file.get());
    if (!content) return std::unexpected(std::move(content.error()));
    auto parsed = parse_import_report(*content);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    // Any version other than 2 is refused, including a missing one that defaulted to 0.
    if (parsed->version != 2) return std::unexpected(std::string(kReceiptVersionText));
    report = std::move(*parsed);
  }
  // If the lock is free, the receipt is returned as read, which may be no report at all.
  if (auto probe = import_lock().try_lock()) return report;
  // While the lock is held a report is always returned: the one read, or a default one when there
  // was no file, with its state set to "running".
  ImportReport running = report.value_or(ImportReport{});
  running.state = "running";
  return running;
}

}  // namespace corvane::secrets
