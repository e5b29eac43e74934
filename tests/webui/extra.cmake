# The asset tests compare the embedded table with the folder it was packed from.
target_compile_definitions(${target} PRIVATE
  CORVANE_UI_DIST_DIR="${CORVANE_UI_DIST_DIR}"
  CORVANE_CSP_CONTRACT="${CORVANE_CSP_CONTRACT}")
