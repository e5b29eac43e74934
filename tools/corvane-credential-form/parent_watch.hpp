#pragma once
// The window dies with the host that asked for it: the kernel kills it when its
// parent thread ends, and a pidfd of the parent process ends it when the parent
// process does. It also refuses core dumps and ptrace/proc-mem readers, since
// it holds typed secrets.
#include <optional>
#include <string_view>

class QObject;

namespace corvane::form {

inline constexpr const char* kParentVariable = "CORVANE_FORM_PARENT";

// Arms the death signal, checks that the parent is the process the variable
// names and makes the process undumpable. False: the program must exit.
bool bind_to_parent(const char* parent_variable_value);

// Ends the process without output once the parent process is gone. Needs the
// Qt event loop; false when the parent cannot be watched.
bool watch_parent(QObject* owner);

}  // namespace corvane::form
