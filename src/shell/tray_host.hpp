#pragma once
// The tray icon, its menu and the popover's placement, on the GUI thread only.
// Qt shows the icon as a StatusNotifierItem when a watcher with a registered
// host is on the session bus (the menu then travels as com.canonical.dbusmenu),
// otherwise as an XEmbed icon on X11.
#include <QObject>
#include <QPointer>

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/shell_interface.hpp"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace corvane::shell {

class TrayHost : public QObject {
  Q_OBJECT
 public:
  explicit TrayHost(QObject* parent) : QObject(parent) {}
  ~TrayHost() override;

  void attach(std::weak_ptr<App> app) { app_ = std::move(app); }

  std::expected<void, std::string> create_menu(const std::vector<TrayMenuItemSpec>& items);
  std::expected<void, std::string> create_icon();
  void insert_item(std::size_t position, const std::string& id, const std::string& text);
  void remove_item(const std::string& id);
  void set_status_text(const std::string& text);

  // Places the popover by the icon (or the stand-in position), shows and focuses it.
  void position_popover(QWidget& popover) const;
  // Hides the popover on focus loss through the shared handler.
  void watch_popover(QWidget& popover);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* make_action(const TrayMenuItemSpec& item);

  std::weak_ptr<App> app_;
  QMenu* menu_ = nullptr;  // owned here, outlives the icon
  QSystemTrayIcon* icon_ = nullptr;
  std::map<std::string, QPointer<QAction>> actions_;
  QPointer<QWidget> popover_;
};

}  // namespace corvane::shell
