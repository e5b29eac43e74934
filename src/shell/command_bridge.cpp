/*
 * Connects a page's script to the command dispatcher over QWebChannel. install_command_bridge
 * registers a CommandBridge as "corvaneBridge" and injects qwebchannel.js plus an adapter. The
 * adapter gives window.__corvaneHost an invoke that reaches CommandBridge::invoke with a call id
 * and returns a promise. invoke refuses calls by origin, permission or malformed args, handles
 * event-listener commands itself, and otherwise dispatches to the app, whose answer returns on the
 * GUI thread. A generation counter, bumped on every load start, discards answers for a document
 * that is gone and drops its listeners.
 */
#include "shell/command_bridge.hpp"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "webui/event_commands.hpp"
#include "commands/dispatch.hpp"
#include "shell/guarded_page.hpp"
#include "json/page_json.hpp"

namespace corvane::shell {
namespace {

// Defines window.__corvaneHost once per document. Calls made before the channel
// is up are queued; each call waits for exactly one settle.
constexpr const char* kAdapterScript = R"JS(
(() => {
  'use strict';
  if (window.__corvaneHost) return;
  const pending = new Map();
  const queued = [];
  let nextCallId = 1;
  let bridge = null;
  let sink = null;

  const send = (callId, command, argsJson) => bridge.invoke(callId, command, argsJson);

  const connect = () => {
    if (!(window.qt && window.qt.webChannelTransport)) {
      setTimeout(connect, 0);
      return;
    }
    new QWebChannel(window.qt.webChannelTransport, (channel) => {
      bridge = channel.objects.corvaneBridge;
      bridge.settled.connect((callId, ok, json) => {
        const call = pending.get(callId);
        if (!call) return;
        pending.delete(callId);
        if (ok) call.resolve(json);
        else call.reject(json);
      });
      bridge.event.connect((name, listenerId, payloadJson) => {
        if (sink) sink(name, listenerId, payloadJson);
      });
      for (const call of queued.splice(0)) send(...call);
    });
  };

  const host = Object.freeze({
    invoke(command, argsJson) {
      return new Promise((resolve, reject) => {
        const callId = nextCallId++;
        pending.set(callId, { resolve, reject });
        const call = [callId, String(command), argsJson === undefined ? '{}' : String(argsJson)];
        if (bridge) send(...call);
        else queued.push(call);
      });
    },
    setEventSink(callback) {
      sink = typeof callback === 'function' ? callback : null;
    },
  });
  Object.defineProperty(window, '__corvaneHost', { value: host, enumerable: false, configurable: false, writable: false });
  connect();
})();
)JS";

// Compact output; the replace handler substitutes invalid UTF-8 in strings instead of throwing.
QString json_text(const PageJson& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, PageJson::error_handler_t::replace));
}

// A refusal is an outcome whose error is a JSON string; it settles with ok false, so the page's
// promise rejects with that string.
commands::CommandOutcome refused(std::string text) { return std::unexpected(PageJson(std::move(text))); }

QString adapter_source() {
  QFile channel_js(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  channel_js.open(QIODevice::ReadOnly);
  // The channel library comes first because the adapter constructs QWebChannel, which that library
  // defines.
  return QString::fromUtf8(channel_js.readAll()) + QString::fromUtf8(kAdapterScript);
}

}  // namespace

CommandBridge::CommandBridge(std::string label, QWebEnginePage* page, const commands::PermissionAuthority& permissions,
                             std::weak_ptr<App> app)
    : QObject(page), label_(std::move(label)), page_(page), permissions_(permissions), app_(std::move(app)) {
  // Replies captured with the old generation are then ignored by reply, and listeners registered
  // by the old document are dropped.
  connect(page, &QWebEnginePage::loadStarted, this, [this] {
    ++generation_;
    listeners_.clear();
  });
}

void CommandBridge::answer(int call_id, const commands::CommandOutcome& outcome) {
  if (outcome) emit settled(call_id, true, json_text(*outcome));
  else emit settled(call_id, false, json_text(outcome.error()));
}

void CommandBridge::reply(int call_id, std::uint64_t generation, const commands::CommandOutcome& outcome) {
  if (generation != generation_) return;  // the calling document is gone
  answer(call_id, outcome);
}

void CommandBridge::invoke(int call_id, const QString& key_text, const QString& args_json) {
  const std::string key = key_text.toStdString();
  // The origin is checked on every call, because the page's URL changes as it navigates.
  if (!page_ || !is_app_origin(page_->url())) {
    answer(call_id, refused(commands::not_allowed_error(key)));
    return;
  }
  if (auto allowed = permissions_.check(key, label_, commands::CallerOrigin::Local); !allowed) {
    answer(call_id, refused(allowed.error()));
    return;
  }
  auto args = commands::parse_command_args(args_json.toStdString());
  if (!args) {
    answer(call_id, refused("invalid args for command `" + key + "`: " + args.error()));
    return;
  }
  // Returns an outcome only for the listener commands it handles; these answer synchronously
  // against listeners_ without reaching the app.
  if (auto handled = bridge::handle_event_command(listeners_, key, *args)) {
    answer(call_id, *handled);
    return;
  }
  // The app is held weakly; once it is gone, every dispatched key answers not found.
  const auto app = app_.lock();
  if (!app) {
    answer(call_id, refused(commands::not_found_error(key)));
    return;
  }
  // Captured now, so an answer arriving after a reload is discarded in reply.
  const auto generation = generation_;
  QPointer<CommandBridge> self(this);
  commands::CommandCall call{
      key, label_, std::move(*args),
      commands::CommandResponder(key, [self, call_id, generation](commands::CommandOutcome outcome) {
        // Bodies answer from any thread; the page is reached on the GUI thread only.
        QMetaObject::invokeMethod(
            self.data(),
            [self, call_id, generation, outcome = std::move(outcome)] {
              // self is a QPointer; if the bridge has been destroyed by the time the queued lambda
              // runs, the answer is dropped.
              if (self) self->reply(call_id, generation, outcome);
            },
            Qt::QueuedConnection);
      })};
  if (!commands::dispatch_command(app, std::move(call))) {
    call.responder.answer(refused(commands::not_found_error(key)));
  }
}

void CommandBridge::deliver_event(const std::string& name, const QString& payload_json) {
  const auto qname = QString::fromStdString(name);
  // Every listener id registered for the name gets its own event signal; the adapter hands each
  // one to the single sink.
  for (const auto id : listeners_.listeners_of(name)) emit event(qname, static_cast<int>(id), payload_json);
}

CommandBridge* install_command_bridge(QWebEnginePage* page, std::string label,
                                      const commands::PermissionAuthority& permissions, std::weak_ptr<App> app) {
  auto* bridge = new CommandBridge(std::move(label), page, permissions, std::move(app));
  // Both the channel and the bridge have the page as their Qt parent, so they are destroyed with
  // it.
  auto* channel = new QWebChannel(page);
  channel->registerObject(QStringLiteral("corvaneBridge"), bridge);
  page->setWebChannel(channel, QWebEngineScript::MainWorld);

  QWebEngineScript script;
  script.setName(QStringLiteral("corvane-host-bridge"));
  script.setSourceCode(adapter_source());
  // Injected at document creation, so window.__corvaneHost exists before any page script runs. It
  // goes into the same main world as the channel, and only into the top frame.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  page->scripts().insert(script);
  return bridge;
}

}  // namespace corvane::shell
