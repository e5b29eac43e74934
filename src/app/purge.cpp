#include "app/purge.hpp"

namespace corvane {

// The credential store is not part of this build yet, so nothing can be proved
// deleted; the switch must then report failure rather than success.
std::expected<void, std::string> purge_user_data() {
  return std::unexpected("The credential store is not available in this build.");
}

}  // namespace corvane
