# The sample's chapter played to its end (the key taken and looked at, the
# study's door, the crypt, the credits, the menu, "Quit"), headless and in a
# window; with HARDWARE=1, in hardware mode up to the magnifying glass put back.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DCONFIG=<config.ini> -DDATA=<sample data>
#       -DSTAGE=<folder> -DINPUT=<input file> [-DXVFB_RUN=<xvfb-run>] [-DHARDWARE=1] -P RoomCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
stage_from_archive(frames)

set(lines "sample: profile Profile1, player Joueur 1" "sample: Play, the manor is loading"
    "sample: in the hall \\(visit 1\\)" "sample: in the gallery \\(visit 1\\)"
    "sample: the bronze key is in the inventory" "sample: the key is news in the journal"
    "sample: the door to the study" "sample: in the study \\(visit 1\\)" "sample: the study's door is locked"
    "sample: the comment is over" "sample: back to the gallery" "sample: in the gallery \\(visit 2\\)"
    "sample: the door to the study" "sample: in the study \\(visit 2\\)" "sample: the study's door is barred"
    "sample: the comment is over" "sample: the carved stone opens the crypt" "sample: the crypt's wall is shown"
    "sample: the crypt opens" "sample: the crypt is news in the journal" "sample: the crypt is left open"
    "sample: the bar slides away from the study's door" "sample: the bar rests beside the study's door"
    "sample: the key opens the study's door"
    "sample: the chapter ends, the credits roll" "sample: the options open"
    "sample: the options closed" "sample: Quit" "Exit : ")

# The gallery's faces in its red light (the filter adds 64 to red); the niche
# on the left (its darker hollow, its frame) and the door to the study on the
# right (its frame around the wall's colour) where their zones are; the key's
# bronze and its dark flagstone; the information zone's tile (the key's third
# frame, bronze-lit); the first slot's night-blue tile; the glass's picture, a
# violet oval, inside the lens's brass ring (left clear, up to the left); the
# description's text (grey, reddened); the comment's band, black, and its text
# (grey); the study's face, its way back (a door's frame) and its door; the bar
# across the door and its comment; the crypt's wall, its top left tile before and once solved; the
# study again, the door bare where the bar was and the bar beside it; the
# credits' stage (still rolling at frame 1690, nothing clicked since the door);
# the options panel; the menu's field.
set(gallery_ahead "174 60 170")
set(bar "74 74 90")
set(pixels "290|556,470|255 181 33" "290|617,482|113 33 16" "290|130,300|137 39 113" "290|130,251|105 19 58"
    "290|650,251|105 19 58" "290|650,300|${gallery_ahead}" "330|570,465|${gallery_ahead}"
    "330|30,50|196 82 16" "440|90,525|97 49 132" "490|350,30|179 33 148" "490|345,22|255 181 49" "490|545,11,700,30|255 210 210"
    "650|150,100|120 150 90" "650|130,251|40 50 30" "650|360,250|82 41 16" "720|2,2|0 0 0" "720|300,15,500,45|192 192 192"
    "720|150,100|120 150 90" "840|570,465|${gallery_ahead}" "940|150,100|120 150 90"
    "940|380,375|${bar}" "940|600,375|120 150 90" "1110|2,2|0 0 0" "1110|300,15,500,45|192 192 192"
    "1150|380,375|${bar}" "1215|700,300|70 64 56" "1215|122,264|115 33 206" "1262-1278|122,264|74 33 247"
    "1320|150,100|120 150 90" "1320|380,375|82 41 16" "1320|600,375|${bar}"
    "1470|150,200|84 40 80" "1470|1,1|0 0 0" "1690|150,200|84 40 80" "1790|400,100|70 80 100" "1830|20,20|24 32 88")

if(HARDWARE)
  # In hardware mode the session is played until the magnifying glass has shown
  # the key and gone back (frame 540): that part's lines and frames.
  list(SUBLIST lines 0 6 lines)
  set(early_pixels "")
  foreach(probe IN LISTS pixels)
    if(probe MATCHES "^([0-9]+)\\|" AND CMAKE_MATCH_1 LESS 540)
      list(APPEND early_pixels "${probe}")
    endif()
  endforeach()
  set(pixels "${early_pixels}")
  play_headless(out log MORVANE_FRAMES=540)
else()
  play_headless(out log MORVANE_FRAMES=2100)
  # "Quit" ends the session at its frame 1842 (less the frames the loading screens
  # present themselves), well before the frame limit of 2100.
  expect_quit_before("${out}" 1900 "${log}")
endif()
expect_log_lines("${log}" "${lines}")
check_pixels("${pixels}" "${log}")

if(XVFB_RUN)
  play_in_window(2100 log)
  expect_log_lines("${log}" "${lines}")
endif()
file(REMOVE_RECURSE ${STAGE})
