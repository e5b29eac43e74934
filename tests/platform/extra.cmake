# The launch tables name only the options that matter (designated initializers).
target_compile_options(${target} PRIVATE -Wno-missing-field-initializers)
