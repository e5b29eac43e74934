# Tables compiled into the host at build time: the host command table from
# contracts/host-commands.json, and the embedded web interface packed by
# ui/tools/pack-assets.mjs. Nothing of either is read at run time.

find_program(NODE_EXECUTABLE node REQUIRED)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

set(CORVANE_UI_DIST_DIR "${CMAKE_SOURCE_DIR}/ui/placeholder" CACHE PATH
    "Built web interface whose files are packed into the program")
set(CORVANE_PACKED_UI_DIR "${CMAKE_BINARY_DIR}/ui/packed")
set(CORVANE_CSP_CONTRACT "${CMAKE_SOURCE_DIR}/contracts/content-security-policy.json")
set(CORVANE_COMMANDS_CONTRACT "${CMAKE_SOURCE_DIR}/contracts/host-commands.json")
set(generated_dir "${CMAKE_BINARY_DIR}/generated/corvane")

file(GLOB_RECURSE ui_dist_files CONFIGURE_DEPENDS "${CORVANE_UI_DIST_DIR}/*")
add_custom_command(
  OUTPUT "${CORVANE_PACKED_UI_DIR}/manifest.json"
  COMMAND "${NODE_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/ui/tools/pack-assets.mjs"
          --dist "${CORVANE_UI_DIST_DIR}" --out "${CORVANE_PACKED_UI_DIR}"
          --csp "${CORVANE_CSP_CONTRACT}" --depfile "${CMAKE_BINARY_DIR}/ui/packed.d"
  DEPENDS "${CMAKE_SOURCE_DIR}/ui/tools/pack-assets.mjs" "${CORVANE_CSP_CONTRACT}" ${ui_dist_files}
  DEPFILE "${CMAKE_BINARY_DIR}/ui/packed.d"
  COMMENT "Packing the web interface from ${CORVANE_UI_DIST_DIR}"
  VERBATIM)
add_custom_target(ui_assets DEPENDS "${CORVANE_PACKED_UI_DIR}/manifest.json")

add_custom_command(
  OUTPUT "${generated_dir}/asset_table.generated.cpp"
  COMMAND corvane_codegen asset-table "${CORVANE_PACKED_UI_DIR}" "${generated_dir}/asset_table.generated.cpp"
          "${generated_dir}/asset_table.d"
  DEPENDS corvane_codegen "${CORVANE_PACKED_UI_DIR}/manifest.json"
  DEPFILE "${generated_dir}/asset_table.d"
  COMMENT "Generating the embedded asset table"
  VERBATIM)

add_custom_command(
  OUTPUT "${generated_dir}/command_table.generated.cpp"
  COMMAND corvane_codegen command-table "${CORVANE_COMMANDS_CONTRACT}" "${generated_dir}/command_table.generated.cpp"
  DEPENDS corvane_codegen "${CORVANE_COMMANDS_CONTRACT}"
  COMMENT "Generating the host command table"
  VERBATIM)

# The commands live in this directory, the library in src/: a target-level
# dependency orders them.
add_custom_target(corvane_generated_tables DEPENDS
  "${generated_dir}/asset_table.generated.cpp"
  "${generated_dir}/command_table.generated.cpp")
add_dependencies(corvane_commands corvane_generated_tables)
add_dependencies(corvane_webui corvane_generated_tables)
target_sources(corvane_commands PRIVATE "${generated_dir}/command_table.generated.cpp")
target_sources(corvane_webui PRIVATE "${generated_dir}/asset_table.generated.cpp")
target_link_libraries(corvane_webui PUBLIC PkgConfig::BROTLIDEC)
