#pragma once
// The sign-in step of the import from the earlier macOS edition. This platform
// has no such edition to import from: the step answers the initial report and
// reads and writes nothing.
#include "app/app.hpp"
#include "secrets/import_receipt.hpp"

namespace corvane::swift_import {

using ImportReport = secrets::ImportReport;

ImportReport run_sign_in_import(const AppHandle& app);

}  // namespace corvane::swift_import
