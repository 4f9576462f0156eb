# Hosts, ids and addresses that ship with a build. Tests point them at loopback servers.
set(QUORIX_APPLICATION_ID "org.quorix.Quorix" CACHE STRING "Reverse-domain application id")
set(QUORIX_LINK_SCHEME "quorix" CACHE STRING "URL scheme the app answers")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
  ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
