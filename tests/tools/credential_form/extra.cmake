# The credential window's own classes run under Qt's offscreen platform in this
# process; the smoke test starts the built program on a private Xvfb.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE corvane_credential_form_program Qt6::Test)
add_dependencies(${target} corvane-credential-form)
target_compile_definitions(${target} PRIVATE CREDENTIAL_FORM_PROGRAM="$<TARGET_FILE:corvane-credential-form>")
