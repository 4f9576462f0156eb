# System libraries, all from Debian packages (see scripts/install-deps).
find_package(PkgConfig REQUIRED)
pkg_check_modules(GTKMM REQUIRED IMPORTED_TARGET gtkmm-3.0)
pkg_check_modules(HANDY REQUIRED IMPORTED_TARGET libhandy-1)
find_package(Threads REQUIRED)

# GCC's symbolizing unwinder, for readable stack traces in error reports.
find_library(BACKTRACE_LIBRARY backtrace
  PATHS /usr/lib/gcc/x86_64-linux-gnu/12 NO_DEFAULT_PATH REQUIRED)
find_path(BACKTRACE_INCLUDE_DIR backtrace.h
  PATHS /usr/lib/gcc/x86_64-linux-gnu/12/include NO_DEFAULT_PATH REQUIRED)
add_library(Backtrace::backtrace STATIC IMPORTED)
set_target_properties(Backtrace::backtrace PROPERTIES
  IMPORTED_LOCATION ${BACKTRACE_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${BACKTRACE_INCLUDE_DIR})

# Box storage, its cipher, the keyring and JSON parsing.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(simdjson REQUIRED)
