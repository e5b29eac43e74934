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

class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  // Blocks: runs on the blocking pool. The error is for the log only; the user
  // sees "The installer could not finish.".
  virtual std::expected<void, std::string> install(const Release& release, std::string_view bytes) = 0;
};

void register_update_installer(StateStore& store, std::shared_ptr<UpdateInstaller> installer);
std::shared_ptr<UpdateInstaller> update_installer(const AppHandle& app);

}  // namespace corvane::updates
