# The Debian package orvbuild_<version>_amd64.deb (scripts/package makes it):
# the same program folder as build/bin, laid out as Debian places things.
#
#   /usr/lib/orvbuild/    the maker and what every album carries for Linux
#                         (architecture-dependent), plus links to its data:
#                         the maker finds everything beside itself, as it
#                         does in the build folder
#   /usr/share/orvbuild/  viewer.exe, the web player's index.html, bg.jpg, the
#                         help file, sample backgrounds
#   /usr/bin/orvbuild     a link to /usr/lib/orvbuild/orvbuild
#   and the desktop entry, icons, AppStream metainfo, the project files' MIME
#   type, the man page, copyright and changelog.
#
# These rules belong to the install component "debian" only; a plain
# `cmake --install` still makes the portable program folder.

if(NOT ORV_WINDOWS_VIEWER)
  message(STATUS "No Debian package: viewer.exe is not built here")
  return()
endif()

set(deb_lib lib/orvbuild)
set(deb_share share/orvbuild)
set(deb_doc share/doc/orvbuild)
set(deb_out ${CMAKE_BINARY_DIR}/debian-files)
set(deb_rules COMPONENT debian EXCLUDE_FROM_ALL)

install(TARGETS orvbuild viewer RUNTIME DESTINATION ${deb_lib} ${deb_rules})
# Policy: shared libraries are not executable.
install(TARGETS orvsound LIBRARY DESTINATION ${deb_lib}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ ${deb_rules})
install(FILES ${ORV_SDL2_FILE} DESTINATION ${deb_lib} ${deb_rules})
install(FILES ${ORV_BIN_DIR}/viewer.exe ${ORV_BIN_DIR}/index.html ${ORV_BIN_DIR}/bg.jpg ${ORV_BIN_DIR}/orvbuild.qch
  DESTINATION ${deb_share} ${deb_rules})
install(DIRECTORY ${ORV_BIN_DIR}/Backgrounds DESTINATION ${deb_share} ${deb_rules})
# Relative links, so the package works wherever its root is unpacked.
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  foreach(name viewer.exe index.html bg.jpg orvbuild.qch Backgrounds)
    file(CREATE_LINK \"../../${deb_share}/\${name}\" \"\${root}/${deb_lib}/\${name}\" SYMBOLIC)
  endforeach()
  file(MAKE_DIRECTORY \"\${root}/bin\")
  file(CREATE_LINK \"../${deb_lib}/orvbuild\" \"\${root}/bin/orvbuild\" SYMBOLIC)
" ${deb_rules})

# The desktop entry names the program by its command and the icon by name.
set(ORV_EXEC orvbuild)
set(ORV_PATH_LINE "")
set(ORV_ICON orvbuild)
configure_file(${PROJECT_SOURCE_DIR}/resources/orvbuild.desktop.in ${deb_out}/orvbuild.desktop @ONLY)
set(ORV_METAINFO_ID example.quillmont.orvella)
configure_file(${PROJECT_SOURCE_DIR}/resources/orvbuild.metainfo.xml.in
  ${deb_out}/${ORV_METAINFO_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/orvbuild.1.in ${deb_out}/orvbuild.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog.in ${deb_out}/changelog @ONLY)
install(FILES ${deb_out}/orvbuild.desktop DESTINATION share/applications ${deb_rules})
install(FILES ${deb_out}/${ORV_METAINFO_ID}.metainfo.xml DESTINATION share/metainfo ${deb_rules})
install(FILES ${PROJECT_SOURCE_DIR}/resources/orvella-project.xml DESTINATION share/mime/packages
  RENAME orvbuild.xml ${deb_rules})
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright DESTINATION ${deb_doc} ${deb_rules})
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/lintian-overrides DESTINATION share/lintian/overrides
  RENAME orvbuild ${deb_rules})

# Compressed as Debian wants them: gzip -9n, no name or time inside.
find_program(ORV_GZIP gzip REQUIRED)
foreach(name orvbuild.1 changelog)
  add_custom_command(OUTPUT ${deb_out}/${name}.gz
    COMMAND ${ORV_GZIP} -9nf ${deb_out}/${name} -c > ${deb_out}/${name}.gz
    DEPENDS ${deb_out}/${name})
  list(APPEND deb_compressed ${deb_out}/${name}.gz)
endforeach()
install(FILES ${deb_out}/orvbuild.1.gz DESTINATION share/man/man1 ${deb_rules})
install(FILES ${deb_out}/changelog.gz DESTINATION ${deb_doc} ${deb_rules})

# The icons in the theme's sizes, drawn by the same artwork code.
add_custom_command(OUTPUT ${deb_out}/icons/hicolor/256x256/apps/orvbuild.png
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:orvart> --icons ${deb_out}/icons/hicolor
  DEPENDS orvart
  COMMENT "Drawing the icons for the desktop")
add_custom_target(orv_debian_files ALL
  DEPENDS ${deb_compressed} ${deb_out}/icons/hicolor/256x256/apps/orvbuild.png)
install(DIRECTORY ${deb_out}/icons DESTINATION share ${deb_rules})

set(CPACK_GENERATOR DEB)
# One package of the component "debian" alone.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_NAME orvbuild)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillmont <orvella-support@quillmont.example>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.quillmont.example/orvella/")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "maker of photo albums that play by themselves
Orvella collects photos, a background picture and music into a project and
compiles it into an album folder that plays full screen by itself. The album
carries its own players for Linux and Windows, so it can be given away on a
disc or a stick to someone who installed nothing.
.
The maker previews the album, burns it to CD through Brasero, K3b or Xfburn,
imports audio CD tracks as music, and compiles from the command line.")
# dpkg-shlibdeps finds what the programs link; the album's private
# libraries lie beside them. What is only loaded at run time is named here:
# Qt's help needs its SQLite driver; the players' SDL loads X11 (with
# XExt) at least, and the rest of a desktop's client libraries and sound
# when present; libcdio's CD reading parts serve the CD import.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ORV_BIN_DIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libx11-6, libxext6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "libxcursor1, libxi6, libxfixes3, libxrandr2, libxss1, libpulse0 | libasound2, libcdio-cdda2, libcdio-paranoia2, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "brasero | k3b | xfburn")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
