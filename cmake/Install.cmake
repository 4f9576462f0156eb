# `cmake --install` lays Quorix out in the FHS places under the prefix; `make package`
# turns the same layout into a Debian package.
install(TARGETS quorix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quorix_app LIBRARY DESTINATION ${QUORIX_PRIVATE_LIB_DIR})
install(TARGETS quorix_js_runner RUNTIME DESTINATION ${QUORIX_HELPER_DIR})
set_target_properties(quorix PROPERTIES INSTALL_RPATH "$ORIGIN/${QUORIX_LIB_DIR_FROM_PROGRAM}")
# The documents the about and backup pages open, and the licence texts the about page shows.
install(FILES ${PROJECT_SOURCE_DIR}/docs/url_scheme.md ${PROJECT_SOURCE_DIR}/docs/import_openai.md
  DESTINATION ${QUORIX_DATA_DIR}/docs)
install(DIRECTORY ${PROJECT_BINARY_DIR}/licences/ DESTINATION ${QUORIX_DATA_DIR}/licences)

# The installed desktop entry starts the program from PATH.
set(QUORIX_PROGRAM quorix)
configure_file(${PROJECT_SOURCE_DIR}/data/quorix.desktop.in
  ${CMAKE_BINARY_DIR}/install/${QUORIX_APPLICATION_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/quorix.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/install/${QUORIX_APPLICATION_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/${QUORIX_APPLICATION_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/install/${QUORIX_APPLICATION_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
set(icons ${PROJECT_SOURCE_DIR}/data/icons/hicolor)
install(FILES ${icons}/scalable/apps/org.quorix.Quorix.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${QUORIX_APPLICATION_ID}.svg)
install(FILES ${icons}/symbolic/apps/org.quorix.Quorix-symbolic.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps
  RENAME ${QUORIX_APPLICATION_ID}-symbolic.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorix)
set(CPACK_PACKAGE_VENDOR "The Quorix developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Chat with OpenAI-compatible model services")
set(CPACK_PACKAGE_DESCRIPTION
  "A native desktop client for chat models that speak the OpenAI chat-completions protocol.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quorix developers <dev@quorix.app>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORIX_HOMEPAGE_URL})
# The libraries the program links are found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What is loaded at run time rather than linked, so no tool can find it: TLS for HTTPS,
# the audio decoders, the transcript's icons.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "glib-networking, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, adwaita-icon-theme")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji, gnome-keyring, hunspell-en-us | hunspell-dictionary")
include(CPack)
