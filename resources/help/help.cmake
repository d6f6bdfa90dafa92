# The help pages, compiled into orvbuild.qch beside the program.
find_program(ORV_QHELPGENERATOR qhelpgenerator
  HINTS /usr/lib/qt6/libexec /usr/lib/x86_64-linux-gnu/qt6/libexec
  REQUIRED)
set(ORV_HELP_DIR ${PROJECT_SOURCE_DIR}/resources/help)
file(GLOB ORV_HELP_PAGES CONFIGURE_DEPENDS ${ORV_HELP_DIR}/root/*)
add_custom_command(OUTPUT ${ORV_BIN_DIR}/orvbuild.qch
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          ${ORV_QHELPGENERATOR} ${ORV_HELP_DIR}/orvbuild.qhp -o ${ORV_BIN_DIR}/orvbuild.qch
  DEPENDS ${ORV_HELP_DIR}/orvbuild.qhp ${ORV_HELP_PAGES}
  COMMENT "Compiling the help pages into orvbuild.qch"
  VERBATIM)
add_custom_target(orvhelp_file ALL DEPENDS ${ORV_BIN_DIR}/orvbuild.qch)
install(FILES ${ORV_BIN_DIR}/orvbuild.qch DESTINATION .)
