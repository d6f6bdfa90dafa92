# The program icon is drawn by our own artwork code at build time; the
# default background (bg.jpg, the same picture as Dusk) and the sample
# backgrounds are pictures kept in resources/backgrounds/, copied into the
# program folder. The desktop entry points at the folder it is installed in.
add_executable(orvart ${PROJECT_SOURCE_DIR}/resources/orvart.cpp)
target_link_libraries(orvart PRIVATE orvwindows)
set_target_properties(orvart PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

add_custom_command(OUTPUT ${ORV_BIN_DIR}/orvbuild.png
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:orvart> ${ORV_BIN_DIR}
  DEPENDS orvart
  COMMENT "Drawing the program icon")
set(ORV_ART_FILES ${ORV_BIN_DIR}/orvbuild.png)
set(orv_backgrounds ${PROJECT_SOURCE_DIR}/resources/backgrounds)
set(orv_picture_copies "${ORV_BIN_DIR}/bg.jpg|${orv_backgrounds}/Dusk.jpg")
foreach(name "Dusk" "Morning Sky" "Night" "Linen Tile" "Checker Tile" "Teal Dots Tile")
  list(APPEND orv_picture_copies "${ORV_BIN_DIR}/Backgrounds/${name}.jpg|${orv_backgrounds}/${name}.jpg")
endforeach()
foreach(copy ${orv_picture_copies})
  string(REPLACE "|" ";" copy "${copy}")
  list(GET copy 0 target)
  list(GET copy 1 source)
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${target}
    DEPENDS ${source})
  list(APPEND ORV_ART_FILES ${target})
endforeach()
add_custom_target(orvart_files ALL DEPENDS ${ORV_ART_FILES})

# Desktop entry for the build's own program folder.
set(ORV_EXEC "\"${ORV_BIN_DIR}/orvbuild\"")
set(ORV_PATH_LINE "\nPath=${ORV_BIN_DIR}")
set(ORV_ICON ${ORV_BIN_DIR}/orvbuild.png)
configure_file(${PROJECT_SOURCE_DIR}/resources/orvbuild.desktop.in ${ORV_BIN_DIR}/orvbuild.desktop @ONLY)

install(FILES ${ORV_BIN_DIR}/bg.jpg ${ORV_BIN_DIR}/orvbuild.png DESTINATION .)
install(DIRECTORY ${ORV_BIN_DIR}/Backgrounds DESTINATION .)
# The installed entry names the installed folder (a portable install).
set(ORV_DESKTOP_IN ${PROJECT_SOURCE_DIR}/resources/orvbuild.desktop.in)
install(CODE "
  set(ORV_PATH_LINE \"\\nPath=\${CMAKE_INSTALL_PREFIX}\")
  set(ORV_EXEC \"\\\"\${CMAKE_INSTALL_PREFIX}/orvbuild\\\"\")
  set(ORV_ICON \"\${CMAKE_INSTALL_PREFIX}/orvbuild.png\")
  configure_file(\"${ORV_DESKTOP_IN}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/orvbuild.desktop\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/orvbuild.desktop\")
")
# Optionally also where the desktop looks for entries, e.g.
# -DORV_DESKTOP_ENTRY_DIR=$HOME/.local/share/applications
set(ORV_DESKTOP_ENTRY_DIR "" CACHE PATH "Also install the desktop entry into this folder")
if(ORV_DESKTOP_ENTRY_DIR)
  install(CODE "
    file(INSTALL \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/orvbuild.desktop\" DESTINATION \"\$ENV{DESTDIR}${ORV_DESKTOP_ENTRY_DIR}\")
  ")
endif()
