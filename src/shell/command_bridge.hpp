#pragma once
// The one object a page's channel publishes. It knows its window's label (set by
// the host, never by the page) and checks every call in order: the page is on the
// application's origin, the window holds the grant, then dispatch. Replies to a
// document that has since been replaced are dropped.
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "webui/event_listeners.hpp"
#include "commands/command_call.hpp"
#include "commands/permissions.hpp"

class QWebEnginePage;

namespace corvane::shell {

class CommandBridge : public QObject {
  Q_OBJECT
 public:
  CommandBridge(std::string label, QWebEnginePage* page, const commands::PermissionAuthority& permissions,
                std::weak_ptr<App> app);

  // Delivers an event once to each live listener of it in this window (GUI thread).
  void deliver_event(const std::string& name, const QString& payload_json);

  using QObject::event;

 public slots:
  void invoke(int call_id, const QString& key, const QString& args_json);

 signals:
  void settled(int call_id, bool ok, const QString& json);
  void event(const QString& name, int listener_id, const QString& payload_json);

 private:
  void reply(int call_id, std::uint64_t generation, const commands::CommandOutcome& outcome);
  void answer(int call_id, const commands::CommandOutcome& outcome);

  std::string label_;
  QPointer<QWebEnginePage> page_;
  const commands::PermissionAuthority& permissions_;
  std::weak_ptr<App> app_;
  std::uint64_t generation_ = 0;  // the page's document; bumped on every load
  bridge::EventListeners listeners_;
};

// Installs the channel, the published bridge and the page adapter that defines
// window.__corvaneHost at document creation (main world, main frame only).
CommandBridge* install_command_bridge(QWebEnginePage* page, std::string label,
                                      const commands::PermissionAuthority& permissions, std::weak_ptr<App> app);

}  // namespace corvane::shell
