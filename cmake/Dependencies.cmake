# Finds the system libraries (Debian packages installed by scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# Generates the skins at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
# The public suffix list, the one curl and the browsers use, for the cookies' domain rules.
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
# kestrelfind-cli: its options (CLI11) and its JSON (nlohmann-json), both header-only.
find_package(CLI11 REQUIRED CONFIG)
find_package(nlohmann_json 3.11 REQUIRED CONFIG)
# Debian ships cpp-httplib compiled: its pkg-config flags switch on OpenSSL, zlib and brotli,
# which change the class layout, so every user must take them.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# The engine simulator compresses its answers itself, as a web server does: zlib and brotli come
# with cpp-httplib; zstd (libzstd-dev) where it is installed.
pkg_check_modules(SIM_ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(SIM_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(SIM_ZSTD IMPORTED_TARGET libzstd)
find_package(OpenSSL REQUIRED)

if(KF_WITH_QT)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
  # Only kestrelfind-verify links Qt WebEngine (Debian package qt6-webengine-dev).
  if(KF_WITH_VERIFY)
    find_package(Qt6 REQUIRED COMPONENTS Network WebEngineCore WebEngineWidgets)
  endif()
endif()
if(KF_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # The tests compress pages as an engine does.
  find_package(ZLIB REQUIRED)
  include(GoogleTest)
endif()
if(KF_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
