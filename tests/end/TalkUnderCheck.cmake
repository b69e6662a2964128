# The butler's talk under a screen (SCREEN), one row of the table below: a click
# on him starts his greeting (line 5100) and the screen opens over it, by its key
# or, where the level has none, from the handler of the greeting's end, as any
# game's script may. His question (5101) is spoken under the screen and its
# replies offered there. Escape closes the screen: the replies are drawn on the
# hall and answer, the first one clicked, his answer (5104) follows and the talk
# ends; the band goes with it and the butler, clicked again, answers at once.
# The crypt shows the game's tool bar and bands, yet his question is held under it:
# its band and replies are not drawn over the crypt's panel.
# SCREEN clock-serpent: the clock's line ends under the serpent in its time, heard
# by the hall's script while the serpent is shown, and its band, held under the
# serpent's screen, goes with it.
# SCREEN clock-crypt, greeting-crypt: the crypt opened over a line (the clock's, the
# butler's greeting) acts as with no line: its pointer drawn on its way out, whose
# click leaves it at once; the line goes on in the hall, its band drawn again.
# SKIP (instead of SCREEN), one row of the table of what can cut the butler's answer
# short: the reply clicked, his answer (5104) skipped by a key or a right click, or
# left for a screen (the journal; Escape's menu and the screens it leads to) and
# found again. The talk's end is the same: its news in the journal, and the pointer
# at the screen's centre, on the door.
# Only the frames probed are captured. How the checks run: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder>
#       -DSCREEN=options|journal|crypt|box|serpent|docs|save-list|niche|load|bonus|credits|clock-serpent
#               |clock-crypt|greeting-crypt
#       | -DSKIP=space|right|journal|menu|save-list|load|credits|bonus
#       [-DHARDWARE=1]
#       -P TalkUnderCheck.cmake
cmake_policy(SET CMP0007 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
set(frames ${STAGE}/frames)
file(MAKE_DIRECTORY ${frames})

# Each screen: its key, or the script that opens it from the level (a key of "-");
# the Escapes that bring the hall back (the save list and the gallery close on the
# game's menu, whose Escape gives the game back; the credits end in the options).
# The load screen and the gallery are told that a game is under them, as the
# game's menu tells them.
set(screens "options|o||1" "journal|j||1" "crypt|c||1" "box|b||1" "serpent|p||1"
    "docs|-|CreateDatabase('Scp\\\\Docs.scp') bDocsFromLevel = 1 nBaseDocCard = 10 StartPuzzle('BaseDoc')|1"
    "save-list|-|sMenu = 'Save' StartPuzzle('Menus')|2" "clock-serpent|p||1"
    "niche|-|StartPuzzle('MemphisNiche')|1"
    "load|-|bGameUnderMenu = 1 UpdateTextSav(SendCommand('GetProfile', '')) StartPuzzle('Charger')|1"
    "bonus|-|bGameUnderMenu = 1 StartPuzzle('BonusDesigns')|2" "credits|-|StartPuzzle('Credits')|2"
    "clock-crypt|c||0" "greeting-crypt|c||0")
# What cuts the answer short, from 18 frames after the reply's click, until the
# hall is back: its steps, "<key> <after>" or "<x>,<y> <after>" for a click, each
# <after> frames before the next, apart by "/". The menu over the game: "Save" (296,
# 268), "Load" (520, 268), "Credits" (520, 352), "Bonus" (520, 436); the save list
# and the gallery close on it, the load screen on the game, the credits on the
# options, whose back button gives the menu.
set(skips "space|space 30" "right|right 30" "journal|j 90/escape 30" "menu|escape 30/escape 30"
    "save-list|escape 20/296,268 150/escape 30/escape 30" "load|escape 20/520,268 40/escape 30"
    "credits|escape 20/520,352 40/400,300 158/400,170 30/escape 30"
    "bonus|escape 20/520,436 40/escape 30/escape 30")
if(DEFINED SKIP)
  set(SCREEN answer-${SKIP})
  foreach(row IN LISTS skips)
    if(row MATCHES "^${SKIP}\\|(.*)$")
      string(REPLACE "/" ";" steps "${CMAKE_MATCH_1}")
      set(key skip)
    endif()
  endforeach()
endif()
foreach(row IN LISTS screens)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 screen)
  if(screen STREQUAL SCREEN)
    list(GET row 1 key)
    list(GET row 2 how)
    list(GET row 3 escapes)
  endif()
endforeach()
if(NOT DEFINED key)
  message(FATAL_ERROR "no screen ${SCREEN} in the table")
endif()

# The game's own handler: the hall's script, loose, with the screen opened when the
# greeting ends, before the question is asked.
if(key STREQUAL "-")
  stage_from_tree()
  file(APPEND ${STAGE}/Datas/CMN/CMN/Scp/Warp_1.scp
       "\nWARP_1.ButlerLineEndsFirst = WARP_1.ButlerLineEnds\n"
       "function WARP_1.ButlerLineEnds(sSound)\n"
       "  if sSound == '5100' then\n    Log('talk: a screen opens from the line\\'s end')\n    ${how}\n  end\n"
       "  WARP_1.ButlerLineEndsFirst(sSound)\nend\n")
endif()

# The profile screen, "Play", the opening movie skipped.
set(session "25 move 400 151\n26 down left\n27 up left\n31 move 296 352\n33 down left\n34 up left\n")
string(APPEND session "40 keydown space\n41 keyup space\n")
set(hall_floor "150 90 40")
if(SCREEN STREQUAL "clock-serpent")
  # The clock speaks (6 s) and the serpent opens over it; its line ends under it.
  set(frame 143)
  click(212 250 17)
  key(${key} 180)
  key(escape 30)
  set(limit ${frame})
  set(lines "sample: the clock speaks" "sample: the serpent puzzle" "sample: the clock's line was heard whole"
      "sample: Escape leaves the serpent puzzle")
  set(capture 250,330,365)
  set(probes "250|2,598|<serpent>" "330|2,598|<serpent>" "365|2,598|${hall_floor}")
elseif(SCREEN MATCHES "^(clock|greeting)-crypt$")
  # The crypt's key while the line plays (the clock's 6 s, the greeting's 2.5 s);
  # its way out, the dark band down the left edge, clicked 10 frames after: the
  # crypt's exit pointer drawn there, and the crypt left before the line ends.
  set(frame 143)
  if(SCREEN STREQUAL "clock-crypt")
    click(212 250 17)
    set(lines "sample: the clock speaks" "sample: the crypt puzzle" "sample: the crypt left"
        "sample: the clock's line was heard whole")
    set(limit 310)
  else()
    click(678 300 17)
    set(lines "sample: Anselme says line 5100" "sample: the crypt puzzle" "sample: the crypt left"
        "sample: Anselme says line 5101")
    set(limit 215)
  endif()
  key(${key} 10)
  math(EXPR drawn "${frame} + 2")
  click(20 300 12)
  # The line's band on the hall again (opaque in software mode, translucent in
  # hardware mode), the pointer hidden by the line: the hall's own colour where it was.
  set(band "0 0 0")
  if(HARDWARE)
    set(band "75 45 20")
  endif()
  set(capture ${drawn},${frame})
  set(probes "${drawn}|22,302|255 255 0" "${frame}|2,598|${band}" "${frame}|22,302|${hall_floor}")
elseif(DEFINED SKIP)
  # The butler clicked, the first reply once the replies wait; 18 frames after its
  # click the row's steps.
  set(frame 138)
  click(678 300 152)
  click(60 490 20)
  foreach(step IN LISTS steps)
    string(REPLACE " " ";" step "${step}")
    list(GET step 0 what)
    list(GET step 1 after)
    if(what STREQUAL "right")
      math(EXPR up "${frame} + 1")
      string(APPEND session "${frame} down right\n${up} up right\n")
      math(EXPR frame "${frame} + ${after}")
    elseif(what MATCHES "^([0-9]+),([0-9]+)$")
      click(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${after})
    else()
      key(${what} ${after})
    endif()
  endforeach()
  # Back in the hall, the talk over: the pointer at the centre, the door's; then the
  # journal opened by its key, the talk's news on its first page.
  math(EXPR centre "${frame} + 10")
  math(EXPR frame "${frame} + 12")
  key(j 30)
  set(limit ${frame})
  set(capture ${centre},${frame})
  set(lines "sample: the player replies with line 5102" "sample: Anselme says line 5104"
      "sample: the talk with Anselme is over \\(1\\)" "sample: the talk with Anselme is news in the journal"
      "sample: the journal opens")
  set(probes "${centre}|404,306|66 255 66" "${frame}|60,222,400,250|210 210 210")
else()
  set(frame 138)
  click(678 300 12)
  if(NOT key STREQUAL "-")
    key(${key} 0)
  endif()
  # Escape once the replies wait under the screen; the pointer on the first reply,
  # which lights, then its click; the butler again once the talk is over.
  set(frame 340)
  foreach(escape RANGE 1 ${escapes})
    key(escape 20)
  endforeach()
  set(frame 400)
  string(APPEND session "${frame} move 60 490\n")
  math(EXPR frame "${frame} + 8")
  click(60 490 112)
  click(678 300 20)
  set(limit ${frame})
  set(lines "sample: Anselme is spoken to" "sample: Anselme says line 5100" "sample: Anselme says line 5101"
      "sample: Anselme waits for a reply" "sample: the player replies with line 5102"
      "sample: Anselme says line 5104" "sample: the talk with Anselme is over \\(1\\)"
      "sample: Anselme is spoken to" "sample: Anselme says line 5100")
  set(capture 405,500)
  set(probes "405|90,482,160,500|255 255 255" "500|2,598|${hall_floor}")
  if(SCREEN STREQUAL "crypt")
    # The replies wait under the crypt: its stone where the band would be.
    set(capture 300,${capture})
    list(PREPEND probes "300|60,530|71 64 56")
  endif()
endif()
set(INPUT ${STAGE}/talk-under.input)
file(WRITE ${INPUT} "${session}")

play_headless(out log MORVANE_FRAMES=${limit} MORVANE_CAPTURE_FRAMES=${capture})
expect_log_lines("${log}" "${lines}")
if(key STREQUAL "-" AND NOT log MATCHES "talk: a screen opens from the line's end")
  message(FATAL_ERROR "the screen was not opened from the greeting's end:\n${log}")
endif()
# The serpent's own screen where the band would be.
string(REPLACE "<serpent>" "59 80 39" probes "${probes}")
check_pixels("${probes}" "${log}")
message(STATUS "${SCREEN}: the talk given back whole")
file(REMOVE_RECURSE ${STAGE})
