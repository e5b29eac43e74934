#pragma once
// The seams where `corvane-test` differs from `corvane`. The shipped program
// links the release side, which honours no test switch.
#include <QString>

#include "app/app.hpp"

namespace corvane::shell {

// Before the application object exists: the release build removes every way of
// opening a DevTools port, which would give full control of the pages and so of
// the command bridge.
void prepare_environment();

// Test switch: the built-in context fails while it is built.
bool inject_context_failure();

// A page's console message: never written to app.log; test builds echo it to stderr.
void on_console_message(int level, const QString& message, int line, const QString& source);

// Once the program runs: test builds may take commands from a control pipe.
void start_test_control(const AppHandle& app);

}  // namespace corvane::shell
