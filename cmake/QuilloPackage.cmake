# `cpack` in the build tree makes the Debian package quillo-mcp-server_<version>_<arch>.deb from
# what `cmake --install` installs, with /usr as its prefix. Its library dependencies come from
# dpkg-shlibdeps over the installed programs; the fonts are named here because nothing links
# them, yet without them every diagram label is drawn as boxes.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillo-mcp-server)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "quillo-mcp-server developers")
set(CPACK_PACKAGE_CONTACT "quillo-mcp-server developers <quillo-mcp-server@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MCP server for Markdown: HTML, lint, Mermaid diagrams to PNG, Word export")
set(CPACK_PACKAGE_DESCRIPTION
    "An MCP (Model Context Protocol) server that AI assistant hosts start over stdio. It renders
Markdown to themed HTML with highlighted code, reports Markdown statistics, draws Mermaid
diagrams in process to PNG files that carry their own source, exports a document's figures,
and drives a running Quillo editor over its local socket.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Graphviz dot plugin is found through the programs' run path, in Graphviz's plugin folder.
get_filename_component(QUILLO_GV_PLUGIN_DIR ${QUILLO_GV_DOT_LAYOUT} DIRECTORY)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${QUILLO_GV_PLUGIN_DIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-liberation2, fonts-wqy-microhei")

include(CPack)
