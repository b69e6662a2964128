# The serpent puzzle, headless. MODE start: started straight away, the board
# drawn, a move answered, its music heard; win and loss: reached from the hall
# and played to a win (the hall's drawer open, the news) or a loss; damaged: a
# board file cut short refused, the game going on in the hall.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DWAV_PROBE=<wav probe> -DPNG_PROBE=<png probe> -DCONFIG=<config.ini>
#       -DDATA=<sample data> -DSTAGE=<folder> -DINPUT=<input file> -DMODE=start|win|loss|damaged
#       -P SerpentCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)

# The board's cell (column, row) on the screen: 92 pixels a side from 133, 114,
# the pieces' sprites in its top left corner.
function(cell_box column row box)
  math(EXPR x0 "133 + 92 * ${column}")
  math(EXPR y0 "114 + 92 * ${row}")
  math(EXPR x1 "${x0} + 90")
  math(EXPR y1 "${y0} + 90")
  set(${box} "${x0},${y0},${x1},${y1}" PARENT_SCOPE)
endfunction()

# The pieces' colours in green and blue (their frames differ in red only): Maia
# standing, the head (variant 01) facing east, south and north.
set(MAIA "0 165 231")
set(HEAD_E "0 115 82")
set(HEAD_S "0 115 49")

# Each probe "frame|column|row|colour|what": the brightest pixel of the cell.
function(check_cells probes)
  foreach(probe IN LISTS probes)
    string(REPLACE "|" ";" probe "${probe}")
    list(GET probe 0 frame)
    list(GET probe 1 column)
    list(GET probe 2 row)
    list(GET probe 3 colour)
    list(GET probe 4 what)
    cell_box(${column} ${row} box)
    expect_channels(${frame} ${box} "${${colour}}" "2;3" "${what} in cell ${column}, ${row}")
  endforeach()
endfunction()

# The hall's table: its drawer shut (the wood around it) or open (the gold amulet).
set(DRAWER 150,476,156,482)
set(DRAWER_SHUT "123 66 24")
set(DRAWER_OPEN "255 222 33")
set(hall_lines "sample: profile Profile1, player Joueur 1" "sample: Play, the manor is loading"
    "sample: in the hall \\(visit 1\\)" "sample: the serpent's board on the table" "sample: the serpent's board is set")

# Plays INPUT from the profile screen to "Quit" within <limit> frames: the log
# has the hall's lines, then <lines> (in order), then "Quit", no error line, and
# nothing that matches <unwanted>. Sets log in the caller.
function(play_to_the_end limit unwanted lines)
  play_headless(out played MORVANE_FRAMES=${limit})
  expect_log_lines("${played}" "${hall_lines};${lines};sample: Quit;Exit : ")
  if(played MATCHES "${unwanted}")
    message(FATAL_ERROR "the log has \"${CMAKE_MATCH_0}\":\n${played}")
  endif()
  expect_quit_before("${out}" ${limit} "${played}")
  set(log "${played}" PARENT_SCOPE)
endfunction()

set(frames ${STAGE}/frames)
file(MAKE_DIRECTORY ${frames})
if(MODE STREQUAL "start")
  string(REPLACE "[OPTION]\n" "[OPTION]\nsLoadAndSet=serpent\n" staged_config "${staged_config}")
  file(WRITE ${BIN}/${config_name} "${staged_config}")
  play_headless(out log MORVANE_FRAMES=600)
  expect_log_lines("${log}" "sample: the serpent's board is set;Coup choisi: ")
  # The board in frame 5: the head's cell (column 3 of row 0) shows the east head,
  # Maia's cell (column 5 of row 3) her.
  check_cells("5|3|0|HEAD_E|the head;5|5|3|MAIA|Maia")
  execute_process(COMMAND ${WAV_PROBE} ${STAGE}/mix.wav tone 330 RESULT_VARIABLE wrc OUTPUT_VARIABLE music)
  string(STRIP "${music}" music)
  message(STATUS "the music's pitch against its neighbours: ${music}")
  if(NOT wrc EQUAL 0 OR NOT music MATCHES "^([0-9]+)" OR CMAKE_MATCH_1 LESS 5)
    message(FATAL_ERROR "the puzzle's music is not heard: ${music}")
  endif()
elseif(MODE STREQUAL "win")
  # No button of the screen is clicked: the closed help page's arrow lies over
  # cell (4, 3), where a click is Maia's move only.
  play_to_the_end(1200 "Maia a perdu|sample: serpent, " "Coup choisi: SPELL to 4 0;Coup choisi: SPELL to 3 1;Coup choisi: GO to 3 1;Coup choisi: GO to 4 1;Coup choisi: SPELL to 5 2;sample: the serpent's cry is over;Coup choisi: GO to 4 2;Coup choisi: SPELL to 3 2;sample: the serpent's cry is over;Le serpent a perdu !;sample: the serpent's cry is over;sample: Maia has beaten the serpent;sample: the serpent is beaten, the table's drawer opens;sample: the serpent's defeat is news in the journal;sample: the journal opens;sample: journal closed")
  # Before each of Maia's clicks, the position after the serpent's answer: Maia's
  # cell, and the head's where no highlight covers it (after a hit the pointer
  # comes back over the cell hit, when the serpent's cry ends).
  check_cells("268|5|3|MAIA|Maia;268|3|0|HEAD_E|the head;338|4|2|MAIA|Maia;338|3|0|HEAD_E|the head"
              "408|4|2|MAIA|Maia;408|3|1|HEAD_S|the head;478|5|2|MAIA|Maia;478|4|1|HEAD_E|the head"
              "578|5|2|MAIA|Maia;648|4|3|MAIA|Maia;648|4|2|HEAD_S|the head;748|4|3|MAIA|Maia")
  # The drawer shut in the hall before, open after; the journal's first page
  # holds the news in light grey.
  check_pixels("140|${DRAWER}|${DRAWER_SHUT};840-879|${DRAWER}|${DRAWER_OPEN};895-925|60,222,400,250|210 210 210"
               "${log}")
elseif(MODE STREQUAL "loss")
  play_to_the_end(700 "Le serpent a perdu|the table's drawer opens|news in the journal" "Coup choisi: GO to 3 1;Coup choisi: SPELL to 4 2;Maia a perdu !;sample: the serpent has won \\(line 146[3-6]\\), a new game;sample: the serpent puzzle left")
  # After the first answer Maia beside the head; after the second she is hit on
  # her cell (while its animation runs); the new game's tip (its pale page, centred,
  # with its heading and text); the hall's drawer still shut once the puzzle is left.
  check_cells("268|4|2|MAIA|Maia;268|3|1|HEAD_S|the head")
  cell_box(4 2 hit)
  check_pixels("285-360|${hit}|33 99 99/99 99 99;420-438|300,400|214 231 165;470|${DRAWER}|${DRAWER_SHUT}" "${log}")
  # The tip's text on its page: dark letters along the row of its heading.
  set(row "")
  foreach(x RANGE 248 318 2)
    list(APPEND row ${x} 250)
  endforeach()
  set(lettered FALSE)
  foreach(frame RANGE 420 438)
    frame_file(${frame} file)
    execute_process(COMMAND ${PNG_PROBE} ${file} ${row} OUTPUT_VARIABLE seen)
    if(seen MATCHES "(^|\n)800 600 [0-5]?[0-9] [0-5]?[0-9] [0-5]?[0-9](\n|$)")
      set(lettered TRUE)
      break()
    endif()
  endforeach()
  if(NOT lettered)
    message(FATAL_ERROR "the new game's tip shows no text on its page in frames 420 to 438")
  endif()
elseif(MODE STREQUAL "damaged")
  # The board cut short inside the serpent: its first cell, then nothing. The
  # install list reads it from the data folder instead of the archive.
  file(WRITE ${STAGE}/Datas/CMN/CMN/Scp/serpent.ini "#&$$  ")
  replace_in_staged(${STAGE}/Datas/CMN/CMN/INS/Install.ins "AddFile(\"Scp\\serpent.ini\",0,1)"
                    "AddFile(\"Scp\\serpent.ini\",255,0)" install_list)
  play_headless(out log MORVANE_FRAMES=420)
  expect_lines_in_order("${log}" "a damaged board: " "sample: the serpent's board on the table"
      "Erreur\\( CPuzzleSerpent \\\\ LoadBoard \\) : fichier termine dans le serpent \\(case 1 sur 4\\) !"
      "sample: the door to the gallery \\(hall visit 1\\)" "sample: in the gallery \\(visit 1\\)")
  if(log MATCHES "sample: the serpent's board is set")
    message(FATAL_ERROR "a damaged board: the puzzle started:\n${log}")
  endif()
  expect_said_times("${log}" "Erreur[^\n]*" 1 "a damaged board: error lines (its own alone) ")
  # The hall again after the refused click: its table, its drawer shut.
  check_pixels("200|${DRAWER}|${DRAWER_SHUT}" "${log}")
else()
  message(FATAL_ERROR "MODE start, win, loss or damaged, not \"${MODE}\"")
endif()
file(REMOVE_RECURSE ${STAGE})
