# viewer.exe, the album's player on Windows, cross-built with mingw-w64 as a
# project of its own (viewer/win32) and copied into the program folder, so
# the maker puts it into every album. Included from viewer/CMakeLists.txt,
# where the tool bar art header is generated. Skipped without the compiler.
set(ORV_WINDOWS_VIEWER "" CACHE INTERNAL "viewer.exe in the program folder, when built")
set(ORV_WINDOWS_TOOLS "" CACHE INTERNAL "folder of the Windows test helpers, when built")
if(ORV_PLAYERS_FROM AND EXISTS ${ORV_PLAYERS_FROM}/bin/viewer.exe)
  # The other build's: mingw builds it the same for every preset. (A
  # dependency on a file named *.exe would name the target viewer instead.)
  add_custom_target(viewer_exe ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORV_PLAYERS_FROM}/bin/viewer.exe ${ORV_BIN_DIR}/viewer.exe
    BYPRODUCTS ${ORV_BIN_DIR}/viewer.exe
    COMMENT "Taking viewer.exe from ${ORV_PLAYERS_FROM}")
  install(PROGRAMS ${ORV_BIN_DIR}/viewer.exe DESTINATION .)
  set(ORV_WINDOWS_VIEWER ${ORV_BIN_DIR}/viewer.exe CACHE INTERNAL "viewer.exe in the program folder, when built")
  set(ORV_WINDOWS_TOOLS ${ORV_PLAYERS_FROM}/viewer-win32 CACHE INTERNAL "folder of the Windows test helpers, when built")
  return()
endif()
find_program(ORV_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(NOT ORV_MINGW_CXX)
  message(STATUS "viewer.exe is not built: x86_64-w64-mingw32-g++-posix not found (package g++-mingw-w64-x86-64)")
  return()
endif()

include(ExternalProject)
add_custom_target(orv_toolbar_art_header DEPENDS ${gen}/toolbar_art.h)
set(launchers "")
foreach(lang C CXX)
  if(CMAKE_${lang}_COMPILER_LAUNCHER)
    list(APPEND launchers -DCMAKE_${lang}_COMPILER_LAUNCHER=${CMAKE_${lang}_COMPILER_LAUNCHER})
  endif()
endforeach()
set(win_bin ${CMAKE_BINARY_DIR}/viewer-win32)
ExternalProject_Add(viewer_exe
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/viewer/win32
  BINARY_DIR ${win_bin}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DORV_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DORV_TOOLBAR_ART_HEADER=${gen}/toolbar_art.h
    -DORV_FONT_FILE=${ORV_FONT_FILE}
    -DORV_VERSION=${PROJECT_VERSION}
    ${launchers}
  # Its sources are the shared ones too; the cross build sorts out what changed.
  BUILD_ALWAYS ON
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_if_different ${win_bin}/viewer.exe ${ORV_BIN_DIR}/viewer.exe
  BUILD_BYPRODUCTS ${win_bin}/viewer.exe ${win_bin}/orvpress.exe ${ORV_BIN_DIR}/viewer.exe
  DEPENDS orv_toolbar_art_header
)
install(PROGRAMS ${ORV_BIN_DIR}/viewer.exe DESTINATION .)
set(ORV_WINDOWS_VIEWER ${ORV_BIN_DIR}/viewer.exe CACHE INTERNAL "viewer.exe in the program folder, when built")
set(ORV_WINDOWS_TOOLS ${win_bin} CACHE INTERNAL "folder of the Windows test helpers, when built")
