/*
 * Feeds every Qt log record into the program's log through one process-wide handler. The handler
 * chooses behaviour by level and by whether start-up is still running.
 */
#include "shell/qt_log.hpp"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/fatal_stop.hpp"
#include "log/log.hpp"

namespace corvane::shell {
namespace {

// Stays true until mark_build_finished. It is atomic because Qt calls the handler on whichever
// thread emits the record.
std::atomic<bool> building{true};

void route(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // A record without a category is logged under the target "qt".
  const std::string target = context.category ? context.category : "qt";
  const std::string message = text.toStdString();
  switch (type) {
    case QtDebugMsg: return;
    case QtInfoMsg: log::info(target, message); return;
    case QtWarningMsg: log::warn(target, message); return;
    case QtCriticalMsg: log::error(target, message); return;
    case QtFatalMsg:
      if (building.load()) fatal_stop("error while building Corvane: " + message);
      // This branch runs once the build is finished; it also runs if fatal_stop returns.
      log::error(target, message);
      std::fprintf(stderr, "%s\n", message.c_str());
      std::abort();
  }
}

}  // namespace

void install_qt_message_handler() { qInstallMessageHandler(&route); }

void mark_build_finished() { building.store(false); }

}  // namespace corvane::shell
