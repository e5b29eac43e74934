target_link_libraries(${target} PRIVATE corvane_https_stub)
target_compile_options(${target} PRIVATE -Wno-missing-field-initializers)
