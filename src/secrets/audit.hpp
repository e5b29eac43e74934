#pragma once
// The lasting record of who changed which credential when: every credential
// and account event goes to the log (target "corvane_audit"), the diagnostic
// log and, once the setup hook has recorded the logs directory, audit.log.
#include <string_view>

namespace corvane::secrets {

// "auth" for events beginning with "sign", "session", "account" or
// "swift_session"; "key" for every other event.
std::string_view audit_category(std::string_view event);

// "ts=<unix seconds> <event> <detail>\n"; 0 seconds before 1970.
std::string audit_line(long long unix_seconds, std::string_view event, std::string_view detail);

// Never fails; a file that cannot be written loses only its line.
void audit_event(std::string_view event, std::string_view detail);

}  // namespace corvane::secrets
