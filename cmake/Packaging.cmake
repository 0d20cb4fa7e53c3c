# The Debian packages (`make package`): kestrelfind_<version>_amd64.deb with everything the
# installation rules put under /usr but kestrelfind-verify, which is kestrelfind-verify_<version>_amd64.deb
# (it pulls Qt WebEngine in, so the main package only recommends it); library dependencies found
# by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrelfind)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrelfind developers")
set(CPACK_PACKAGE_CONTACT "Kestrelfind developers <developers@kestrelfind.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search the web for a keyword inside one chosen website")
set(CPACK_PACKAGE_DESCRIPTION
  "Kestrelfind asks the web search engine for a keyword restricted to one of
93 websites (net-disk hosts, game-cheat sites, QQ tutorials, single-player
games, film, music), lists each result's title and real address, pages
through the result pages and opens a result in the browser.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The build keeps its debug information; the package does not need it.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KF_HOME_URL})
# Libraries the programs link come from dpkg-shlibdeps; what they load or start at run time does
# not show there: libcurl (opened when the first request needs it), the Chinese glyphs of the
# window, and xdg-open for the browser.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL main)
set(CPACK_DEBIAN_MAIN_PACKAGE_NAME kestrelfind)
set(CPACK_DEBIAN_MAIN_PACKAGE_DEPENDS "libcurl4 (>= 7.85)")
# CPack puts the common summary above each package's own text.
set(CPACK_DEBIAN_MAIN_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
if(TARGET kestrelfind)
  string(APPEND CPACK_DEBIAN_MAIN_PACKAGE_DEPENDS ", fonts-wqy-microhei | fonts-noto-cjk")
  set(CPACK_DEBIAN_MAIN_PACKAGE_RECOMMENDS "xdg-utils")
endif()
if(TARGET kestrelfind-verify)
  list(APPEND CPACK_COMPONENTS_ALL verify)
  string(APPEND CPACK_DEBIAN_MAIN_PACKAGE_RECOMMENDS ", kestrelfind-verify")
  set(CPACK_DEBIAN_VERIFY_PACKAGE_NAME kestrelfind-verify)
  set(CPACK_DEBIAN_VERIFY_PACKAGE_DEPENDS "kestrelfind (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_VERIFY_DESCRIPTION "kestrelfind-verify: the search engine's check, solved in a window.
When the search engine answers Kestrelfind's searches with its check, the
person solves it once in a small web window that shares Kestrelfind's
browser name and cookie jar; the search then goes on. Optional: it is the
only part of Kestrelfind that needs Qt WebEngine.")
endif()
string(REGEX REPLACE "^, " "" CPACK_DEBIAN_MAIN_PACKAGE_RECOMMENDS "${CPACK_DEBIAN_MAIN_PACKAGE_RECOMMENDS}")

include(CPack)
