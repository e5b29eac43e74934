// corvane-credential-form: the native window in which the user types broker
// credentials, so they never pass through the web view. The host writes
// {"fields":[{"key","label","required"},...],"title"} to standard input and
// closes it; the program answers on standard output the compact object of
// every requested key and its box's text, or null when the user cancelled,
// and exits 0. On any error it writes nothing and exits 1. It takes no
// arguments and logs nothing.
#include <unistd.h>

#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "credential_dialog.hpp"
#include "form_request.hpp"
#include "parent_watch.hpp"

namespace {

// Reads standard input to its end; none when it is longer than the limit or unreadable.
bool read_request(std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > corvane::form::kMaxRequestBytes) return false;
  }
}

bool write_all(std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

void drop_messages(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane::form;
  if (argc != 1) return 1;
  if (!bind_to_parent(std::getenv(kParentVariable))) return 1;
  qInstallMessageHandler(drop_messages);

  std::string text;
  if (!read_request(text)) return 1;
  auto request = parse_form_request(text);
  text.assign(text.size(), '\0');
  if (!request) return 1;

  int qt_argc = 1;
  QApplication application(qt_argc, argv);
  if (!watch_parent(&application)) return 1;
  CredentialDialog dialog(*request);
  dialog.centre_on_screen();
  dialog.exec();
  const std::string_view answer = dialog.answer() ? std::string_view(*dialog.answer()) : kCancelledAnswer;
  return write_all(answer) ? 0 : 1;
}
