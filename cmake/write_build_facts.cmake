# Writes the build facts header, touching it only when its text changes, so a
# build without a new commit recompiles nothing. Inputs: SOURCE_DIR, OUTPUT, DEBUG (0/1).
execute_process(COMMAND git rev-parse HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                OUTPUT_VARIABLE commit RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(failed OR NOT commit MATCHES "^[0-9a-f]+$")
  string(REPEAT "0" 40 commit)
endif()
if(DEBUG)
  set(debug true)
else()
  set(debug false)
endif()
set(text "#pragma once
// Generated at build time: the source revision and the kind of build.
namespace corvane {
inline constexpr const char* kSourceCommit = \"${commit}\";
inline constexpr bool kDebugBuild = ${debug};
}
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUTPUT} "${text}")
endif()
