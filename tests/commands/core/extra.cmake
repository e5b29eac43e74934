# The core host tests start the stand-in core under the real process guard.
add_dependencies(${target} corvane-core-guard corvaned)
# The self-update's end-to-end tests serve releases from the HTTPS update stub.
target_link_libraries(${target} PRIVATE corvane_update_stub)
target_compile_options(${target} PRIVATE -Wno-missing-field-initializers)
