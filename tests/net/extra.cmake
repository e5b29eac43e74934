# The HTTPS client's tests run a real TLS server with OpenSSL, on certificates from
# the HTTPS stub's maker. Their request tables name only the fields that matter
# (designated initializers).
target_link_libraries(${target} PRIVATE corvane_https_stub OpenSSL::SSL)
target_compile_options(${target} PRIVATE -Wno-missing-field-initializers)
