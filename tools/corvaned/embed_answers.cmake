# Writes a C++ source that carries every canned answer of the stand-in core.
#   cmake -DANSWERS_DIR=<dir> -DOUTPUT=<file.cpp> -P embed_answers.cmake
# Each answer file is {"status": <number>, "body": <any JSON>} named <op>.json or
# <op>.<variant>.json; a file of another shape fails the build.
file(GLOB files "${ANSWERS_DIR}/*.json")
list(SORT files)
set(delimiter "corvaned_answer")
set(entries "")
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  string(REGEX REPLACE "\\.json$" "" name "${name}")
  file(READ "${file}" content)
  string(JSON kind ERROR_VARIABLE error TYPE "${content}")
  if(error OR NOT kind STREQUAL "OBJECT")
    message(FATAL_ERROR "canned answer ${name}: not a JSON object ${error}")
  endif()
  string(JSON status_kind ERROR_VARIABLE error TYPE "${content}" status)
  if(error OR NOT status_kind STREQUAL "NUMBER")
    message(FATAL_ERROR "canned answer ${name}: \"status\" must be a number ${error}")
  endif()
  string(JSON body_kind ERROR_VARIABLE error TYPE "${content}" body)
  if(error)
    message(FATAL_ERROR "canned answer ${name}: \"body\" is missing ${error}")
  endif()
  string(FIND "${content}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "canned answer ${name}: holds the literal delimiter")
  endif()
  string(APPEND entries "    {\"${name}\", R\"${delimiter}(${content})${delimiter}\"},\n")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated from tools/corvaned/answers; do not edit.
#include \"answers.hpp\"

namespace corvaned {
namespace {
constexpr EmbeddedAnswer kAnswers[] = {
${entries}    {\"\", \"\"},
};
}  // namespace

std::span<const EmbeddedAnswer> embedded_answers() { return {kAnswers, std::size(kAnswers) - 1}; }

}  // namespace corvaned
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
