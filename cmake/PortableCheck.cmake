# orv_check_portable(target): after each link of target, fail the build when
# the file needs a glibc symbol version above ORV_GLIBC_FLOOR, any libstdc++
# symbol version, or a shared library an album's recipient may not have
# (scripts/check-portable has the list). For the album's program files.
#
# Sanitizer builds link the sanitizer runtimes and are never shipped: no check.
# ORV_CHECK_PORTABLE=OFF turns it off (a build for this machine only).

set(ORV_GLIBC_FLOOR 2.34 CACHE STRING "Highest glibc symbol version the album's programs may need")
option(ORV_CHECK_PORTABLE "Check that the album's program files run on any glibc ${ORV_GLIBC_FLOOR} desktop" ON)
if(ORV_SANITIZE)
  set(ORV_CHECK_PORTABLE OFF)
endif()

function(orv_check_portable target)
  if(NOT ORV_CHECK_PORTABLE)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-portable --glibc ${ORV_GLIBC_FLOOR} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

# Flags that make a program file self-contained: libstdc++ linked in, and the
# symbols of static libraries kept inside. libgcc stays the system's shared
# libgcc_s.so.1 (on every glibc system; glibc itself loads it): GCC 12's
# static unwinder on glibc 2.36 needs _dl_find_object from glibc 2.35.
# The static libstdc++ asks for arc4random (glibc 2.36): a shim of ours
# answers instead. Debug information stays in the build tree's objects, not in
# what every album carries (a third of the size).
function(orv_portable_link target)
  if(ORV_SANITIZE)
    return()
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/portable/GlibcCompat.cpp)
  # What albums carry is linked by the system's linker, whose choices the
  # portability check was proven against; lld links only what stays here.
  target_link_options(${target} PRIVATE -fuse-ld=bfd -static-libstdc++ -Wl,--exclude-libs,ALL -Wl,--as-needed -Wl,--strip-debug)
endfunction()
