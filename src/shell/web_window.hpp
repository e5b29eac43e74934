#pragma once
// A top-level window holding one web view. A close request never closes it: the
// shell decides (quit for "main", hide for any other).
#include <QWebEngineView>

#include <functional>
#include <string>

namespace corvane::shell {

class CommandBridge;

class WebWindow : public QWebEngineView {
  Q_OBJECT
 public:
  using CloseHandler = std::function<void(const std::string& label)>;

  WebWindow(std::string label, CloseHandler on_close);

  const std::string& label() const { return label_; }
  CommandBridge* bridge() const { return bridge_; }
  void set_bridge(CommandBridge* bridge) { bridge_ = bridge; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::string label_;
  CloseHandler on_close_;
  CommandBridge* bridge_ = nullptr;
};

}  // namespace corvane::shell
