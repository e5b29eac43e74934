#include "shell_logic/purge.hpp"

#include "secrets/purge.hpp"

namespace corvane {

// Both services under their plain names: an acceptance run's namespaced items
// and other programs' items stay. Never reads the acceptance configuration.
std::expected<void, std::string> purge_user_data() { return secrets::purge_credential_services(); }

}  // namespace corvane
