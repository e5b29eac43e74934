# The program's own parts are tested directly; the real program is run too.
target_link_libraries(${target} PRIVATE corvane_speech_program)
add_dependencies(${target} corvane-speech)
