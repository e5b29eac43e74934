/*
 * Returns a default-constructed report and never uses the app handle.
 */
#include "secrets/sign_in_import.hpp"

namespace corvane::swift_import {

ImportReport run_sign_in_import(const AppHandle&) { return ImportReport{}; }

}  // namespace corvane::swift_import
