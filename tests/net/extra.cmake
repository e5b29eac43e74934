# The HTTPS client's tests run a real TLS server with OpenSSL. Their request
# tables name only the fields that matter (designated initializers).
target_link_libraries(${target} PRIVATE OpenSSL::SSL)
target_compile_options(${target} PRIVATE -Wno-missing-field-initializers)
