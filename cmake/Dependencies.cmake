# System libraries, all from Debian packages (see scripts/install-deps).
find_package(PkgConfig REQUIRED)
pkg_check_modules(GTKMM REQUIRED IMPORTED_TARGET gtkmm-3.0)
pkg_check_modules(HANDY REQUIRED IMPORTED_TARGET libhandy-1)
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
find_package(Threads REQUIRED)

# Readable stack traces in error reports: the symbol tables and line tables of the mapped
# modules, read when a trace is first shown and let go after it.
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)

# Box storage, its cipher, the keyring and JSON parsing.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(simdjson REQUIRED)

# WebDAV listings.
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)

# Markdown: the CommonMark parser with GitHub's extensions (its pkg-config file links both).
pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)

# Spell checking in the message field, with the system's dictionaries.
pkg_check_modules(GSPELL REQUIRED IMPORTED_TARGET gspell-1)

# Share pictures, encoded as they are drawn.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)

# The audio player.
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0)

# The chat transcript's web view, and the compiler of the resources bundled with it.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
