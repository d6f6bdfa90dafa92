# Puts the player's script and the generated layout into the page, so the
# album carries one file:
#   cmake -DPAGE=index.html -DPLAYER=player.js -DLAYOUT=layout.js -DOUT=out.html -P inline.cmake
cmake_minimum_required(VERSION 3.22)
file(READ "${PAGE}" page)
file(READ "${PLAYER}" player)
file(READ "${LAYOUT}" layout)
foreach(part player layout)
  string(FIND "${${part}}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${part} holds \"</script\", which would end its script in the page")
  endif()
endforeach()
string(REPLACE "/*@LAYOUT@*/" "\n${layout}" page "${page}")
string(REPLACE "/*@PLAYER@*/" "\n${player}" page "${page}")
file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
