# Lays out the sealed runtime beside the host binary and writes the source that
# carries the seal's SHA-256 into the host.
#   -DRUNTIME_DIR -DSTANDIN -DSEAL_TOOL -DDIGEST_CPP [-DSTRIP]
file(REMOVE_RECURSE "${RUNTIME_DIR}")
file(MAKE_DIRECTORY "${RUNTIME_DIR}/corvaned")
file(COPY "${STANDIN}" DESTINATION "${RUNTIME_DIR}/corvaned" FILE_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The sealed copy ships as it is, so it is stripped here, before its seal: a
# package's strip step would change sealed bytes. The built program keeps its
# debug information.
if(STRIP)
  get_filename_component(standin_name "${STANDIN}" NAME)
  execute_process(COMMAND "${STRIP}" --strip-all "${RUNTIME_DIR}/corvaned/${standin_name}" RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR "stripping the runtime failed")
  endif()
endif()

execute_process(COMMAND "${SEAL_TOOL}" "${RUNTIME_DIR}" RESULT_VARIABLE sealed)
if(NOT sealed EQUAL 0)
  message(FATAL_ERROR "sealing the runtime failed")
endif()

file(SHA256 "${RUNTIME_DIR}/runtime-seal.json" digest)
if(NOT digest MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "the runtime seal digest is not hexadecimal: ${digest}")
endif()
string(LENGTH "${digest}" digest_length)
if(NOT digest_length EQUAL 64)
  message(FATAL_ERROR "the runtime seal digest is not 64 characters long: ${digest}")
endif()

file(WRITE "${DIGEST_CPP}.tmp" "// Generated when the runtime is sealed; do not edit.
#include \"core/runtime/runtime_seal_digest.hpp\"

namespace corvane::core {

std::string_view embedded_runtime_seal_digest() { return \"${digest}\"; }

}  // namespace corvane::core
")
file(COPY_FILE "${DIGEST_CPP}.tmp" "${DIGEST_CPP}" ONLY_IF_DIFFERENT)
file(REMOVE "${DIGEST_CPP}.tmp")
