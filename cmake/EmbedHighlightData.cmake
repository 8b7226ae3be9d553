# quillo_embed_highlight_data(<target> THEMES_DIR <dir>)
# Packs the pinned tm-grammars collection, the dark code theme of the pinned tm-themes
# collection and the theme files of THEMES_DIR into one compressed blob
# (cmake/pack-grammars.mjs) and links it into <target> through an assembler .incbin, so
# nothing is read from disk at run time and no giant C array has to be compiled.
# Also writes THIRD_PARTY_NOTICES-grammars.md into the build directory, and embeds the
# table of the packed patterns' facts that highlight/tools/pattern_facts.cpp reads from
# them at build time.
function(quillo_embed_highlight_data target)
  cmake_parse_arguments(ARG "" "THEMES_DIR" "" ${ARGN})
  find_program(QUILLO_NODE node)
  set(grammars_dir ${PROJECT_SOURCE_DIR}/third_party/npm/node_modules/tm-grammars)
  set(collection_themes_dir ${PROJECT_SOURCE_DIR}/third_party/npm/node_modules/tm-themes)
  if(NOT QUILLO_NODE OR NOT EXISTS ${grammars_dir}/index.js OR NOT EXISTS ${collection_themes_dir}/index.js)
    message(FATAL_ERROR "node or the tm-grammars or tm-themes package is missing: run scripts/setup.sh")
  endif()
  set(script ${PROJECT_SOURCE_DIR}/cmake/pack-grammars.mjs)
  set(blob ${CMAKE_CURRENT_BINARY_DIR}/highlight-data.bin)
  set(notices ${PROJECT_BINARY_DIR}/THIRD_PARTY_NOTICES-grammars.md)
  set(patterns ${CMAKE_CURRENT_BINARY_DIR}/highlight-patterns.bin)
  set(facts ${CMAKE_CURRENT_BINARY_DIR}/highlight-pattern-facts.bin)
  file(GLOB themes CONFIGURE_DEPENDS ${ARG_THEMES_DIR}/*.json)
  add_custom_command(
    OUTPUT ${blob} ${notices} ${patterns}
    COMMAND ${QUILLO_NODE} ${script} ${grammars_dir} ${collection_themes_dir} ${ARG_THEMES_DIR} ${blob} ${notices}
            ${patterns}
    DEPENDS ${script} ${grammars_dir}/index.js ${grammars_dir}/package.json ${collection_themes_dir}/package.json
            ${themes}
    COMMENT "Packing TextMate grammars and themes"
    VERBATIM)

  set(highlight_dir ${PROJECT_SOURCE_DIR}/highlight)
  add_executable(quillo-highlight-pattern-facts ${highlight_dir}/tools/pattern_facts.cpp
    ${highlight_dir}/src/first_bytes.cpp ${highlight_dir}/src/pattern_facts_table.cpp ${highlight_dir}/src/rule.cpp)
  target_include_directories(quillo-highlight-pattern-facts PRIVATE ${highlight_dir}/src)
  add_custom_command(
    OUTPUT ${facts}
    COMMAND quillo-highlight-pattern-facts ${patterns} ${facts}
    DEPENDS quillo-highlight-pattern-facts ${patterns}
    COMMENT "Reading the facts of the packed grammars' patterns"
    VERBATIM)
  add_custom_target(${target}-data DEPENDS ${blob} ${notices} ${facts})

  set(asm ${CMAKE_CURRENT_BINARY_DIR}/highlight-data.S)
  file(CONFIGURE OUTPUT ${asm} CONTENT [[
    .section .rodata
    .balign 16
    .global quillo_highlight_blob_begin
    .type quillo_highlight_blob_begin, @object
quillo_highlight_blob_begin:
    .incbin "@blob@"
    .global quillo_highlight_blob_end
    .type quillo_highlight_blob_end, @object
quillo_highlight_blob_end:
    .byte 0
    .balign 16
    .global quillo_highlight_pattern_facts_begin
    .type quillo_highlight_pattern_facts_begin, @object
quillo_highlight_pattern_facts_begin:
    .incbin "@facts@"
    .global quillo_highlight_pattern_facts_end
    .type quillo_highlight_pattern_facts_end, @object
quillo_highlight_pattern_facts_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
]] @ONLY)
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS "${blob};${facts}")
  target_sources(${target} PRIVATE ${asm})
  add_dependencies(${target} ${target}-data)
endfunction()
