# What `cmake --install` puts under the prefix: the server and its companion programs in bin/,
# the licence and the third-party notices in share/doc/quillo-mcp-server/. The programs are
# self-contained (grammars and themes are linked in, the Mermaid layout worker is the server
# itself run afresh), so nothing else is installed and nothing is read from the build tree.

# The notices are the checked-in part (libraries, fonts) followed by the grammar notices that
# the highlighter's packing step writes, so the installed file always names what was packed.
set(QUILLO_NOTICES ${PROJECT_BINARY_DIR}/THIRD_PARTY_NOTICES.md)
add_custom_command(
  OUTPUT ${QUILLO_NOTICES}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${QUILLO_NOTICES}
          "-DINPUTS=${PROJECT_SOURCE_DIR}/THIRD_PARTY_NOTICES.md;${PROJECT_BINARY_DIR}/THIRD_PARTY_NOTICES-grammars.md"
          -P ${PROJECT_SOURCE_DIR}/cmake/ConcatenateFiles.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/THIRD_PARTY_NOTICES.md ${PROJECT_BINARY_DIR}/THIRD_PARTY_NOTICES-grammars.md
          ${PROJECT_SOURCE_DIR}/cmake/ConcatenateFiles.cmake
  COMMENT "Writing THIRD_PARTY_NOTICES.md"
  VERBATIM)
add_custom_target(quillo-notices ALL DEPENDS ${QUILLO_NOTICES})
add_dependencies(quillo-notices quillo-highlight-data)

# The Graphviz dot layout plugin is linked directly but lives in Graphviz's plugin folder, which
# is not on the loader's search path; the installed programs keep that (system) folder, and only
# that, as their run path. The build uses the same run path (everything else they link is
# static), so install has nothing to rewrite and CMake pads nothing: a padded run path ends in
# an empty entry, which the loader reads as the working folder.
get_filename_component(QUILLO_GV_PLUGIN_DIR ${QUILLO_GV_DOT_LAYOUT} DIRECTORY)
set_target_properties(quillo-mcp-server quillo-mermaid-cli quillo-docx-cli PROPERTIES
  INSTALL_RPATH ${QUILLO_GV_PLUGIN_DIR} BUILD_WITH_INSTALL_RPATH ON)

# quillo-docx lies beside the server, where the export tool looks for it first.
install(TARGETS quillo-mcp-server quillo-docx-cli quillo-mermaid-cli quillo-md-html quillo-highlight-cli
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${QUILLO_NOTICES} ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(QUILLO_BUILD_TESTS)
  add_test(NAME install_tree
           COMMAND ${PROJECT_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR}
                   $<TARGET_FILE:quillo-mcp-server>)
  set_tests_properties(install_tree PROPERTIES LABELS cli)
endif()
