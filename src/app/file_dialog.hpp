#pragma once
// File dialogs of the windowing shell. The shell shows the dialog on its own
// thread and answers through a FileDialogReply; a task awaits that one answer
// with await_file_dialog. A reply that is dropped unanswered (the dialog was torn
// down, the shell has no windows) reaches the waiter as "channel closed".
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One named filter, e.g. {"Diagnostic text", {"txt"}}; extensions without the dot.
struct FileDialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct SaveFileDialogRequest {
  FileDialogFilter filter;
  std::string proposed_name;  // a file name only, no directory
};

// The chosen local path, nothing when the user cancelled, or why there is no answer.
using FileDialogAnswer = std::expected<std::optional<std::filesystem::path>, std::string>;

inline constexpr std::string_view kFileDialogChannelClosed = "channel closed";
inline constexpr std::string_view kFileDialogNotLocal = "The chosen location is not a local file.";

// The answering end of one dialog. Copies share it: the first answer counts,
// later ones are ignored; when the last copy goes unanswered the waiter reads
// "channel closed". Any thread may answer.
class FileDialogReply {
 public:
  void operator()(FileDialogAnswer answer) const;

 private:
  struct State;
  friend boost::asio::awaitable<FileDialogAnswer> await_file_dialog(std::function<void(FileDialogReply)> open);
  explicit FileDialogReply(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Calls `open` with a fresh reply (it hands the reply to the shell) and waits for
// the answer. Cancelling the waiting task leaves the dialog to answer into nothing.
boost::asio::awaitable<FileDialogAnswer> await_file_dialog(std::function<void(FileDialogReply)> open);

}  // namespace corvane
