# A new player named on the profile screen, the options' cross-fade over the
# hall and the documentation base opened from the tool bar with a card printed;
# a second start (input/play-profile-again.input) shows the kept name. With
# XVFB_RUN, again in a window; with HARDWARE=1, in hardware mode.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DCONFIG=<config.ini> -DDATA=<sample data>
#       -DSTAGE=<folder> -DINPUT=<input file> [-DXVFB_RUN=<xvfb-run>] [-DHARDWARE=1] -P ProfDocsCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
set(frames ${STAGE}/frames)
set(printed ${STAGE}/print)
file(MAKE_DIRECTORY ${frames} ${printed})

set(lines "sample: the profile screen" "sample: a new player types a name in slot 5"
    "sample: the new player's profile is made in slot 5" "sample: profile Profile5, player Maia"
    "sample: menu shown, page Main" "sample: Play, the manor is loading" "sample: in the hall \\(visit 1\\)"
    "sample: the options" "sample: the options open" "sample: the options closed"
    "sample: the documentation from the level" "sample: the documentation base is filled"
    "sample: the documentation opens" "sample: documentation, card 11" "sample: documentation, back"
    "sample: printed card 10" "sample: documentation closed" "sample: back in the level"
    "sample: Escape, back to the menu" "sample: Quit" "Exit : ")

play_headless(out log MORVANE_PRINT_DIR=${printed})
# "Quit" ends the session well before the frame limit.
expect_quit_before("${out}" 530 "${log}")
expect_log_lines("${log}" "${lines}")

# The new player's profile: its folder beside the data, the typed name its player's.
file(READ ${STAGE}/Users/Profile5/config.ini profile)
if(NOT profile MATCHES "sName=Maia")
  message(FATAL_ERROR "profile 5 does not hold the typed name: ${profile}")
endif()

# Whether one of the points of a frame is dark (each channel below 80): the
# letters of a text on the profile screen's parchment (220 200 150).
function(dark_among frame points result)
  frame_file(${frame} file)
  execute_process(COMMAND ${PNG_PROBE} ${file} ${points} OUTPUT_VARIABLE seen)
  string(REGEX MATCH "(^|\n)800 600 [0-7]?[0-9] [0-7]?[0-9] [0-7]?[0-9](\n|$)" dark "${seen}")
  if(dark STREQUAL "")
    set(${result} FALSE PARENT_SCOPE)
  else()
    set(${result} TRUE PARENT_SCOPE)
  endif()
endfunction()
# The middle row of the last slot's text (x 380 to 420), and the slot's left (x 272
# to 312): nothing before the press; the typed name in the slot's middle, as the
# other slots' names, while it is typed and once kept, never at its left.
set(slot_row "")
set(box_row "")
foreach(x RANGE 0 40 2)
  math(EXPR slot_x "380 + ${x}")
  math(EXPR box_x "272 + ${x}")
  list(APPEND slot_row ${slot_x} 390)
  list(APPEND box_row ${box_x} 386)
endforeach()
foreach(probe "24|slot_row|FALSE" "24|box_row|FALSE" "40|slot_row|TRUE" "40|box_row|FALSE" "47|slot_row|TRUE")
  string(REPLACE "|" ";" probe "${probe}")
  list(GET probe 0 frame)
  list(GET probe 1 row)
  list(GET probe 2 expected)
  dark_among(${frame} "${${row}}" dark)
  if(NOT dark STREQUAL expected)
    message(FATAL_ERROR "frame ${frame}: letters along ${row}: ${dark}, not ${expected}")
  endif()
endforeach()

# The screens: the last slot's parchment, empty; the tool bar's book; the hall's
# card (its red picture "HALL"), the other card's page (no picture), the hall's
# card again after Back; the hall with the tool bar still up after the exit, then
# without it, the view as it was; the menu at the end.
set(hall_ahead "150 90 40")
# The tool bar's wings, a file of their own in each mode.
set(tool_bar "57 165 198/33 165 222")
check_pixels("24|400,390|220 200 150;336-347|423,531|165 33 33;360|600,240|200 56 40;420|600,240|96 76 48;440|600,240|200 56 40;480|375,250|${hall_ahead};480|418,546|${tool_bar};505|375,250|${hall_ahead};505|418,546|${hall_ahead};530|20,20|24 32 88"
             "${log}")

# The options' cross-fade, at two points of the panel: the picture under it
# (black) in a frame of the opening, the panel (69 80 100) once it is open, and
# in a frame between them a colour between both that is neither.
foreach(point "300 60" "500 140")
  string(REPLACE " " ";" point "${point}")
  set(state before)
  foreach(frame RANGE 165 292)
    frame_colour(${frame} "${point}" seen)
    string(REGEX MATCH "^800 600 ([0-9]+) ([0-9]+) ([0-9]+)$" seen "${seen}")
    set(r ${CMAKE_MATCH_1})
    set(g ${CMAKE_MATCH_2})
    set(b ${CMAKE_MATCH_3})
    if(r LESS 13 AND g LESS 13 AND b LESS 13)
      if(state STREQUAL "before")
        set(state under)
      endif()
    elseif(r GREATER 56 AND g GREATER 67 AND b GREATER 87 AND r LESS 82 AND g LESS 93 AND b LESS 113)
      if(state STREQUAL "between")
        set(state open)
      endif()
    elseif(state STREQUAL "under" AND r LESS 69 AND g LESS 80 AND b LESS 100 AND b GREATER 12)
      set(state between)
    endif()
  endforeach()
  if(NOT state STREQUAL "open")
    message(FATAL_ERROR "no cross-fade at ${point} in frames 165 to 292 (the fade reached \"${state}\")")
  endif()
endforeach()

# The printed card: one PDF document of one page, with the card's picture and its text's font.
set(pdf ${printed}/PrintCard-0001.pdf)
if(NOT EXISTS ${pdf})
  file(GLOB documents ${printed}/*)
  message(FATAL_ERROR "PrintCard-0001.pdf was not printed; the print folder holds: ${documents}")
endif()
file(READ ${pdf} head LIMIT 5)
file(STRINGS ${pdf} pages REGEX "/Type /Page([^s]|$)")
list(LENGTH pages page_count)
file(STRINGS ${pdf} pictures REGEX "/Subtype /Image")
file(STRINGS ${pdf} fonts REGEX "/Type /Font([^D]|$)")
if(NOT head MATCHES "^%PDF-" OR NOT page_count EQUAL 1 OR NOT pictures OR NOT fonts)
  message(FATAL_ERROR "PrintCard-0001.pdf is not one page with a picture and text: ${page_count} pages, picture \"${pictures}\", font \"${fonts}\"")
endif()
file(GLOB documents ${printed}/*)
list(LENGTH documents document_count)
if(NOT document_count EQUAL 1)
  message(FATAL_ERROR "the print folder holds more than the card: ${documents}")
endif()

# The program started again: the last slot shows the kept name from the first
# frame the screen draws, and a press on it plays as that player at once.
set(first_input ${INPUT})
set(INPUT ${CMAKE_CURRENT_LIST_DIR}/input/play-profile-again.input)
file(REMOVE_RECURSE ${frames})
file(MAKE_DIRECTORY ${frames})
file(REMOVE ${BIN}/report.log)
play_headless(out log)
expect_quit_before("${out}" 60 "${log}")
expect_log_lines("${log}" "sample: the profile screen;sample: profile Profile5, player Maia;sample: menu shown, page Main;sample: Quit")
if(log MATCHES "types a name")
  message(FATAL_ERROR "the named slot opened a box to type a name again:\n${log}")
endif()
dark_among(24 "${slot_row}" dark)
if(NOT dark)
  message(FATAL_ERROR "frame 24: the kept name is not shown in the last slot")
endif()
set(INPUT ${first_input})

if(XVFB_RUN)
  # A first run again: no profiles yet, so that the last slot is empty.
  file(REMOVE_RECURSE ${STAGE}/Users)
  file(READ ${BIN}/${config_name} staged_config)
  string(REGEX REPLACE "\nnProfiles=[^\r\n]*" "" staged_config "${staged_config}")
  file(WRITE ${BIN}/${config_name} "${staged_config}")
  play_in_window(560 log MORVANE_PRINT_DIR=${printed})
  expect_log_lines("${log}" "${lines}")
endif()
file(REMOVE_RECURSE ${STAGE})
