# Installation under the usual freedesktop paths: the programs, the skin engine library, the
# desktop entry, the icons, the AppStream metainfo and the manual pages. Included after every
# program's folder, so that each rule below applies exactly when its target is built.
include(GNUInstallDirs)

# Two parts, each its own Debian package (cmake/Packaging.cmake): "main" holds everything but
# kestrelfind-verify, which is "verify" (it alone needs Qt WebEngine).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME main)

set(KF_APP_ID "example.kestrelfind.Kestrelfind" CACHE STRING
  "Desktop and AppStream identifier: names the desktop entry, the icon and the metainfo")

# The program looks for its library at ../lib/kestrelfind beside its own folder
# (InstalledSkinEngineDirectory in src/startup/SkinInstall.h): these two stay fixed together.
set(KF_INSTALL_PROGRAM_DIR bin)
set(KF_INSTALL_SKIN_DIR lib/kestrelfind)

set(kf_install_out ${PROJECT_BINARY_DIR}/install-files)
set(kf_doc_dir ${PROJECT_SOURCE_DIR}/doc)
set(kf_desktop_dir ${PROJECT_SOURCE_DIR}/resources/desktop)

find_program(KF_GZIP gzip REQUIRED)
# kf_install_man_page(NAME): the page doc/NAME, compressed as Debian keeps manual pages.
function(kf_install_man_page name)
  cmake_parse_arguments(arg "" "COMPONENT" "" ${ARGN})
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT main)
  endif()
  set(out ${kf_install_out}/man/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kf_install_out}/man
    COMMAND ${KF_GZIP} -9 -n -c ${kf_doc_dir}/${name} > ${out}
    DEPENDS ${kf_doc_dir}/${name}
    COMMENT "Compressing the manual page ${name}")
  string(REPLACE "." "_" target_name "kf_man_${name}")
  add_custom_target(${target_name} ALL DEPENDS ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${arg_COMPONENT})
endfunction()

# The window for the engine's check, beside the programs that start it.
if(TARGET kestrelfind-verify)
  install(TARGETS kestrelfind-verify RUNTIME DESTINATION ${KF_INSTALL_PROGRAM_DIR} COMPONENT verify)
  kf_install_man_page(kestrelfind-verify.1 COMPONENT verify)
endif()

# The command-line program, once its folder builds it.
if(TARGET kestrelfind-cli)
  install(TARGETS kestrelfind-cli RUNTIME DESTINATION ${KF_INSTALL_PROGRAM_DIR})
  kf_install_man_page(kestrelfind-cli.1)
  # Completions where each shell looks for them: bash-completion's folder (loaded on first use),
  # zsh's vendor folder on its fpath, fish's vendor folder.
  set(kf_completions ${PROJECT_SOURCE_DIR}/resources/completions)
  install(FILES ${kf_completions}/kestrelfind-cli.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kestrelfind-cli)
  install(FILES ${kf_completions}/_kestrelfind-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  install(FILES ${kf_completions}/kestrelfind-cli.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endif()

# The window program with its skin engine library and everything the desktop shows of it.
if(TARGET kestrelfind)
  install(TARGETS kestrelfind RUNTIME DESTINATION ${KF_INSTALL_PROGRAM_DIR})
  install(FILES $<TARGET_FILE:kf_skin_engine> DESTINATION ${KF_INSTALL_SKIN_DIR} RENAME SkinH_EL.dll)
  # A stripping install (`cmake --install --strip`, the package) strips targets only: this file too.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KF_INSTALL_SKIN_DIR}/SkinH_EL.dll\")
  endif()")
  kf_install_man_page(kestrelfind.1)

  configure_file(${kf_desktop_dir}/kestrelfind.desktop.in ${kf_install_out}/${KF_APP_ID}.desktop @ONLY)
  set(KF_METAINFO_BINARIES "    <binary>kestrelfind</binary>")
  if(TARGET kestrelfind-cli)
    string(APPEND KF_METAINFO_BINARIES "\n    <binary>kestrelfind-cli</binary>")
  endif()
  configure_file(${kf_desktop_dir}/kestrelfind.metainfo.xml.in ${kf_install_out}/${KF_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${kf_install_out}/${KF_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${kf_install_out}/${KF_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The icon: the drawing itself, and PNG sizes made from it at build time.
  find_program(KF_RSVG_CONVERT rsvg-convert)
  if(NOT KF_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert not found (Debian package librsvg2-bin): it draws the PNG icons")
  endif()
  set(kf_icon_svg ${kf_desktop_dir}/kestrelfind.svg)
  install(FILES ${kf_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${KF_APP_ID}.svg)
  set(kf_icon_pngs)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${kf_install_out}/icons/${size}x${size}/${KF_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${kf_install_out}/icons/${size}x${size}
      COMMAND ${KF_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${kf_icon_svg}
      DEPENDS ${kf_icon_svg}
      COMMENT "Drawing the ${size}x${size} icon")
    list(APPEND kf_icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(kf_icons ALL DEPENDS ${kf_icon_pngs})
endif()
