/*
 * Turns every close request into a call to the close handler with the window's label, and leaves
 * the window open.
 */
#include "shell/web_window.hpp"

#include <QCloseEvent>

namespace corvane::shell {

WebWindow::WebWindow(std::string label, CloseHandler on_close)
    : label_(std::move(label)), on_close_(std::move(on_close)) {}

void WebWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (on_close_) on_close_(label_);
}

}  // namespace corvane::shell
