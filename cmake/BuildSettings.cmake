# Hosts, ids and addresses that ship with a build. Tests point them at loopback servers.
set(QUORIX_APPLICATION_ID "org.quorix.Quorix" CACHE STRING "Reverse-domain application id")
set(QUORIX_LINK_SCHEME "quorix" CACHE STRING "URL scheme the app answers")

set(QUORIX_OPENAI_ORIGIN "https://api.openai.com" CACHE STRING "Scheme and host of OpenAI's API")
set(QUORIX_ISSUE_TRACKER_URL "https://github.com/quorix-app/quorix/issues" CACHE STRING
  "Where users report problems; linked from the help chat")
set(QUORIX_URL_SCHEME_DOC_URL "https://github.com/quorix-app/quorix/blob/main/docs/url-scheme.md"
  CACHE STRING "The document of the app's URL scheme; linked from the help chat")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
  ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
