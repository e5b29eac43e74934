# A page answer that would take its order from another JSON type does not
# compile: each case of page_json_refusals.cc is compiled on its own and must
# stop with PageJson's message; the file without a case compiles.
set(page_json_refusals ${CMAKE_CURRENT_SOURCE_DIR}/json/page_json_refusals.cc)
set(page_json_compile ${CMAKE_CXX_COMPILER} -std=c++23 -fsyntax-only -I${CMAKE_SOURCE_DIR}/src)
add_test(NAME json.PageJsonRefusals.TheFileCompilesWithoutACase
  COMMAND ${page_json_compile} -x c++ ${page_json_refusals})
set_tests_properties(json.PageJsonRefusals.TheFileCompilesWithoutACase PROPERTIES LABELS json)
foreach(case SORTED_ANSWER SORTED_MEMBER SORTED_MEMBER_ASSIGNED SORTED_ELEMENT SORTED_LIST SORTED_MAP ORDERED_ELSEWHERE
        SORTED_SCALAR)
  add_test(NAME json.PageJsonRefusals.${case} COMMAND ${page_json_compile} -D${case} -x c++ ${page_json_refusals})
  set_tests_properties(json.PageJsonRefusals.${case} PROPERTIES LABELS json
    PASS_REGULAR_EXPRESSION "would reach the page in an order nobody wrote")
endforeach()
