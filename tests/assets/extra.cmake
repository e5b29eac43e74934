# The asset tests compare the embedded table with the folder it was packed from.
target_compile_definitions(corvane_assets_tests PRIVATE
  CORVANE_UI_DIST_DIR="${CORVANE_UI_DIST_DIR}"
  CORVANE_CSP_CONTRACT="${CORVANE_CSP_CONTRACT}")
