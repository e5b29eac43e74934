#pragma once
// The step that hands verified bytes to the privileged side. The installer
// registered in the managed state is used; the set-up registers the pkexec one,
// a test registers its own first.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "updates/update_record.hpp"

namespace corvane::updates {

// Why the package was not installed. Refused: the package manager refused it and
// `text` is its reason in one line, which the user is shown; otherwise `text` is
// for the log only and the user sees "The installer could not finish.".
struct InstallError {
  enum class Kind { Failed, Refused };
  Kind kind = Kind::Failed;
  std::string text;
};

class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  // Blocks: runs on the blocking pool.
  virtual std::expected<void, InstallError> install(const Release& release, std::string_view bytes) = 0;
};

void register_update_installer(StateStore& store, std::shared_ptr<UpdateInstaller> installer);
std::shared_ptr<UpdateInstaller> update_installer(const AppHandle& app);

}  // namespace corvane::updates
