# The committed case table must still be what Node's URL and URLSearchParams answer:
# the script recomputes every expected result and fails on any difference.
find_program(CORVANE_NODE node)
if(CORVANE_NODE)
  add_test(NAME url.cases_table_is_fresh
           COMMAND ${CORVANE_NODE} ${CMAKE_SOURCE_DIR}/tests/url/make_expected.mjs --check)
else()
  add_test(NAME url.cases_table_is_fresh
           COMMAND sh -c "echo 'node (20 or later) is needed to check tests/url/cases.json' >&2; exit 1")
endif()
