# Hosts, ids and addresses that ship with a build. Tests point them at loopback servers.
set(QUORIX_APPLICATION_ID "org.quorix.Quorix" CACHE STRING "Reverse-domain application id")
set(QUORIX_LINK_SCHEME "quorix" CACHE STRING "URL scheme the app answers")
set(QUORIX_OPENAI_ORIGIN "https://api.openai.com" CACHE STRING "Scheme and host of OpenAI's API")
set(QUORIX_HOMEPAGE_URL "https://github.com/quorix-app/quorix" CACHE STRING "The project's home page")
set(QUORIX_SCREENSHOT_URL "https://raw.githubusercontent.com/quorix-app/quorix/main/docs/screenshots"
  CACHE STRING "Where the software centre finds the screenshots of docs/screenshots")
set(QUORIX_ISSUE_URL "https://github.com/quorix-app/quorix/issues"
  CACHE STRING "The project's issue tracker")
set(QUORIX_SCHEME_DOC_URL "https://github.com/quorix-app/quorix/blob/main/docs/url_scheme.md"
  CACHE STRING "Documentation of the app's URL scheme")

set(QUORIX_DEEPSEEK_ORIGIN "https://api.deepseek.com" CACHE STRING
  "Scheme and host of DeepSeek's API, which reports balances")
set(QUORIX_CHATANYWHERE_PREFIX "https://api.chatanywhere." CACHE STRING
  "Beginning of ChatAnywhere's API addresses, for every top-level domain it uses")
set(QUORIX_ACCOUNT_SERVICE_URL "https://api.quorix.app" CACHE STRING
  "Base address of the account and file service")

set(QUORIX_CDN_URL "https://cdn.quorix.app" CACHE STRING
  "Scheme and host of the content-delivery server (update manifest, default pictures)")
# Empty: builds made from this repository have no update channel and check nothing.
set(QUORIX_UPDATE_MANIFEST_URL "" CACHE STRING
  "Address of the update manifest, for builds that have an update channel")
set(QUORIX_ACCOUNT_LINK_SCHEME "quorix.app" CACHE STRING
  "Scheme of the account service's sign-in callback links (its domain name)")
set(QUORIX_BUILD_NUMBER 326 CACHE STRING "This build's number")

# The installed layout: private libraries and the JavaScript helper in folders of their own,
# found from the program by relative paths so the installed tree can move.
include(GNUInstallDirs)
set(QUORIX_PRIVATE_LIB_DIR ${CMAKE_INSTALL_LIBDIR}/quorix)
set(QUORIX_HELPER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/quorix)
set(QUORIX_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quorix)
file(RELATIVE_PATH QUORIX_LIB_DIR_FROM_PROGRAM /prefix/${CMAKE_INSTALL_BINDIR}
  /prefix/${QUORIX_PRIVATE_LIB_DIR})
file(RELATIVE_PATH QUORIX_HELPER_DIR_FROM_PROGRAM /prefix/${CMAKE_INSTALL_BINDIR}
  /prefix/${QUORIX_HELPER_DIR})
file(RELATIVE_PATH QUORIX_DATA_DIR_FROM_PROGRAM /prefix/${CMAKE_INSTALL_BINDIR}
  /prefix/${QUORIX_DATA_DIR})

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
  ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
