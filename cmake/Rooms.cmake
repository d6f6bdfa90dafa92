# The maker's rooms and what each may include: the rule of the house,
#   windows -> commands -> video -> project, album -> common,
#   sound and platform serving commands and windows,
# written once. maker/CMakeLists.txt gives each room include folders that
# hold only this; RoomRule.cmake checks every source against it, which
# include folders alone cannot do: a relative "../room/Header.h" resolves
# against the including file's own folder.
#
# ORV_ROOM_SEES_<room>: the folders "folder/Header.h" may name (maker rooms
#   by their name, and common, audio).
# ORV_ROOM_BARE_<room>: folders besides its own whose headers it names bare.
# ORV_ROOM_QT_<room>: the Qt modules it may include; empty: any.
set(ORV_ROOMS project album video platform sound commands windows)

# Every source the check reads, below the source tree at root.
function(orv_rule_source_patterns root out)
  set(patterns)
  foreach(top audio bench common fuzz maker resources tests viewer web)
    foreach(ext c cc cpp cxx h hh hpp hxx inc ipp mm)
      list(APPEND patterns "${root}/${top}/*.${ext}")
    endforeach()
  endforeach()
  set(${out} ${patterns} PARENT_SCOPE)
endfunction()

set(ORV_ROOM_SEES_project project common)
set(ORV_ROOM_QT_project Core Gui)

set(ORV_ROOM_SEES_album album project common)
set(ORV_ROOM_QT_album Core Gui)

set(ORV_ROOM_SEES_video video album project common audio)
set(ORV_ROOM_BARE_video viewer/core) # the show core names its headers bare
set(ORV_ROOM_QT_video Core Gui)

set(ORV_ROOM_SEES_platform platform project common)
set(ORV_ROOM_QT_platform Core Gui Widgets Network)

set(ORV_ROOM_SEES_sound sound platform project common audio)
set(ORV_ROOM_QT_sound Core Gui)

set(ORV_ROOM_SEES_commands commands video album project platform sound common)
set(ORV_ROOM_QT_commands Core Gui)

set(ORV_ROOM_SEES_windows windows commands video album project platform sound common audio)
set(ORV_ROOM_QT_windows Core Gui Widgets Network Help)
