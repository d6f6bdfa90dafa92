# The libraries the album's programs are built on, built once from Debian's
# source packages by scripts/portable-libs and cached in the user's cache
# folder (see that script). Set ORV_SDL2_PREFIX or ORV_MPG123_PREFIX to use
# a prefix of your own instead, e.g. to link the audio layer with another
# mpg123 build (a prefix with include/mpg123.h and lib/libmpg123.a).
#
# Targets:
#   orv_sdl2    the SDL2 shared library (libSDL2-2.0.so.0) and its headers;
#               copied into the program folder beside the programs
#   orv_mpg123  mpg123's static decoder library

set(ORV_SDL2_PREFIX "" CACHE PATH "Prefix of the SDL2 build the album carries (empty: build and cache it)")
set(ORV_MPG123_PREFIX "" CACHE PATH "Prefix of the static mpg123 the audio layer links (empty: build and cache it)")

set(_orv_want)
if(NOT EXISTS "${ORV_SDL2_PREFIX}/lib/libSDL2-2.0.so.0")
  list(APPEND _orv_want sdl2)
endif()
if(NOT EXISTS "${ORV_MPG123_PREFIX}/lib/libmpg123.a")
  list(APPEND _orv_want mpg123)
endif()
if(_orv_want)
  message(STATUS "Portable libraries: ${_orv_want} (built once from Debian source packages, then taken from the cache)")
  execute_process(
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/portable-libs ${_orv_want}
    OUTPUT_VARIABLE _orv_out
    RESULT_VARIABLE _orv_rc)
  if(NOT _orv_rc EQUAL 0)
    message(FATAL_ERROR "scripts/portable-libs ${_orv_want} failed (${_orv_rc}); see its messages above")
  endif()
  string(REGEX MATCH "ORV_SDL2_PREFIX=([^\n]*)" _m "${_orv_out}")
  if(_m)
    set(ORV_SDL2_PREFIX "${CMAKE_MATCH_1}" CACHE PATH "" FORCE)
  endif()
  string(REGEX MATCH "ORV_MPG123_PREFIX=([^\n]*)" _m "${_orv_out}")
  if(_m)
    set(ORV_MPG123_PREFIX "${CMAKE_MATCH_1}" CACHE PATH "" FORCE)
  endif()
endif()
message(STATUS "SDL2 for the album: ${ORV_SDL2_PREFIX}")
message(STATUS "mpg123 for the audio layer: ${ORV_MPG123_PREFIX}")

# The programs link the copy in the program folder, not the cached prefix: a
# second folder of libraries in their build RPATH would be ordered by what the
# program folder holds at configure time (the copy appears with the first
# build), and every configure after it would relink them.
set(ORV_SDL2_FILE "${ORV_BIN_DIR}/libSDL2-2.0.so.0")
add_library(orv_sdl2 SHARED IMPORTED GLOBAL)
set_target_properties(orv_sdl2 PROPERTIES
  IMPORTED_LOCATION "${ORV_SDL2_FILE}"
  IMPORTED_SONAME "libSDL2-2.0.so.0"
  INTERFACE_INCLUDE_DIRECTORIES "${ORV_SDL2_PREFIX}/include/SDL2;${ORV_SDL2_PREFIX}/include"
  INTERFACE_COMPILE_DEFINITIONS "_REENTRANT")

add_library(orv_mpg123 STATIC IMPORTED GLOBAL)
set_target_properties(orv_mpg123 PROPERTIES
  IMPORTED_LOCATION "${ORV_MPG123_PREFIX}/lib/libmpg123.a"
  INTERFACE_INCLUDE_DIRECTORIES "${ORV_MPG123_PREFIX}/include"
  INTERFACE_LINK_LIBRARIES "m")

# The SDL library sits beside the programs in the program folder (and so in
# every album), where their RPATH $ORIGIN finds it.
set(_orv_sdl2_check)
if(ORV_CHECK_PORTABLE)
  set(_orv_sdl2_check COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-portable --glibc ${ORV_GLIBC_FLOOR}
    "${ORV_SDL2_PREFIX}/lib/libSDL2-2.0.so.0")
endif()
add_custom_command(
  OUTPUT ${ORV_SDL2_FILE}
  ${_orv_sdl2_check}
  COMMAND install -m 755 "${ORV_SDL2_PREFIX}/lib/libSDL2-2.0.so.0" ${ORV_SDL2_FILE}
  DEPENDS "${ORV_SDL2_PREFIX}/lib/libSDL2-2.0.so.0"
  COMMENT "Copying libSDL2-2.0.so.0 into the program folder"
  VERBATIM)
add_custom_target(orv_sdl2_file ALL DEPENDS ${ORV_SDL2_FILE})
install(FILES ${ORV_SDL2_FILE} DESTINATION .
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
