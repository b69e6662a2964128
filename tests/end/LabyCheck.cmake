# The labyrinth reached through the gallery's trapdoor, in software and hardware
# mode: a fall, the book's line, the way across and back into the gallery (the
# log, the maps, the recorded mix, the world changed), then a damaged level
# refused. With XVFB_RUN, also in a window. PART save: a game saved on a tile
# (INPUT) and loaded in a second run (INPUT2) goes on from where it stood.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DWAV_PROBE=<wav probe> -DCONFIG=<config.ini>
#       -DDATA=<sample data> -DSTAGE=<folder> -DINPUT=<input file> [-DXVFB_RUN=<xvfb-run>]
#       [-DPART=save -DINPUT2=<second input>]
#       -P LabyCheck.cmake
cmake_policy(SET CMP0007 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)

# Screen places: Maia's map from (200, 180), the clone's from (440, 180), cells of
# 40 pixels with row 3 at the top; a cell's middle is lit on her map, the
# clone's marker a cyan square in its cell (dark in its middle).
set(lit "250 250 250")
set(marker "33 255 255")
set(empty_cell "37 41 52")
function(cell_point map_x x y offset result)
  math(EXPR px "${map_x} + 40 * ${x} + ${offset}")
  math(EXPR py "180 + 40 * (3 - ${y}) + ${offset}")
  set(${result} "${px},${py}" PARENT_SCOPE)
endfunction()

if(PART STREQUAL "save")
  set(frames ${STAGE}/saving)
  ready_run(0 ${frames})
  play_headless(out log MORVANE_FRAMES=760)
  set(lines "sample: a step N from Warp_10" "sample: Maia in Warp_14, her clone on mah" "sample: saved in slot 1"
      "sample: Quit")
  expect_log_lines("${log}" "${lines}")
  # The same profile: the game loaded on Maia's tile g (2, 1) with the clone on h
  # (3, 1) (frame 150); its first step north walks the clone alone, onto l (192);
  # the gallery at the end (660).
  set(frames ${STAGE}/loading)
  file(MAKE_DIRECTORY ${frames})
  file(REMOVE ${BIN}/report.log)
  set(INPUT ${INPUT2})
  play_headless(out log MORVANE_FRAMES=720)
  set(lines "sample: loaded slot 1 \\(Zezida, Warp_14\\)" "sample: Maia in Warp_14, her clone on mah"
      "sample: a step N from Warp_14" "sample: Maia in Warp_14, her clone on mal" "sample: out of the labyrinth"
      "sample: back up to the gallery" "sample: in the gallery \\(visit 2\\)" "sample: the trapdoor stands open")
  expect_log_lines("${log}" "${lines}")
  cell_point(200 2 1 20 maia_g)
  cell_point(440 3 1 9 clone_h)
  cell_point(440 3 2 9 clone_l)
  set(probes "150|${maia_g}|${lit}" "150|${clone_h}|${marker}" "192|${maia_g}|${lit}" "192|${clone_l}|${marker}"
      "192|${clone_h}|${empty_cell}" "660|375,250|174 60 170")
  check_pixels("${probes}" "${log}")
  message(STATUS "a game saved in the labyrinth: loaded on its tile, the labyrinth crossed from there")
  file(REMOVE_RECURSE ${STAGE})
  return()
endif()

# The steps after the fall, each clicked 40 frames after the one before from frame
# 600: the direction, then Maia's tile (x y) and the clone's (x y) after it.
set(steps "E 2 0 3 0" "N 2 1 3 1" "N 2 1 3 2" "N 2 1 3 3" "E 3 1 3 3" "S 3 0 3 2" "W 2 0 2 2" "N 2 1 2 3"
    "E 3 1 2 3" "N 3 2 2 3" "N 3 3 2 3" "W 2 3 1 3")
set(warps_by_tile "12 11 10 9" "13 0 14 15" "18 17 0 16" "19 20 21 22")
set(lines "sample: in the gallery \\(visit 1\\)" "sample: down the gallery's trapdoor" "sample: at the labyrinth's start"
    "sample: into the labyrinth" "sample: Maia in Warp_11, her clone on mac" "sample: a step N from Warp_11"
    "sample: back at the labyrinth's start after a fall \\(reason 0\\)" "sample: into the labyrinth"
    "sample: Maia in Warp_11, her clone on mac" "sample: a step S from Warp_11" "sample: the book said its line 1169")

# The start (frame 340, from the trapdoor's click at 300): the gate's gold frame;
# the first tile (392) and again after the fall (512): Maia on b, the clone on c;
# the fall's movie between (its floor's colour above the black), the start again
# (460); the book's line in the bottom band (540). The in-game interface draws
# that band differently in its two modes, as it is meant to: software mode
# clears the band's rows to black, hardware mode lays a translucent black
# rectangle (alpha 0x80) over the scene, so there the tile shows through at
# half its brightness.
cell_point(200 1 0 20 maia_b)
cell_point(440 2 0 9 clone_c)
# The gallery's trapdoor, shut before (290) and open after (1160), in both modes.
set(probes "290|300,490|196 74 24" "1160|300,490|72 8 8" "340|334,300|240 200 60" "392|${maia_b}|${lit}" "392|${clone_c}|${marker}"
    "404-420|400,200|150 120 90" "460|334,300|240 200 60" "512|${maia_b}|${lit}" "512|${clone_c}|${marker}")
set(book_band_0 "0 0 0")
set(book_band_1 "105 94 35")
set(frame 632)
set(clone_was "2 0")
foreach(step IN LISTS steps)
  string(REPLACE " " ";" step "${step}")
  list(GET step 0 direction)
  list(SUBLIST step 1 2 maia)
  list(SUBLIST step 3 2 clone)
  list(GET maia 0 mx)
  list(GET maia 1 my)
  list(GET clone 0 cx)
  list(GET clone 1 cy)
  list(GET warps_by_tile ${my} row)
  string(REPLACE " " ";" row "${row}")
  list(GET row ${mx} warp)
  math(EXPR letter "97 + 4 * ${cy} + ${cx}")
  string(ASCII ${letter} letter)
  list(APPEND lines "sample: a step ${direction} from Warp_[0-9]+" "sample: Maia in Warp_${warp}, her clone on ma${letter}")
  cell_point(200 ${mx} ${my} 20 at)
  list(APPEND probes "${frame}|${at}|${lit}")
  cell_point(440 ${cx} ${cy} 9 at)
  list(APPEND probes "${frame}|${at}|${marker}")
  string(REPLACE ";" " " clone_now "${clone}")
  if(NOT clone_now STREQUAL clone_was)
    string(REPLACE " " ";" was "${clone_was}")
    cell_point(440 ${was} 9 at)
    list(APPEND probes "${frame}|${at}|${empty_cell}")
  endif()
  set(clone_was "${clone_now}")
  math(EXPR frame "${frame} + 40")
endforeach()
# The last step north from the way out (clicked at 1080), the way out (1112), the
# gallery again with its trapdoor open (1160), the journal on its fifth page:
# five marks, the fifth at 554, and none after it (1210), in the gallery's red
# light (the colour filter adds 64 to red).
list(APPEND lines "sample: a step N from Warp_21" "sample: out of the labyrinth" "sample: the labyrinth is news in the journal"
    "sample: back up to the gallery" "sample: in the gallery \\(visit 2\\)" "sample: the trapdoor stands open"
    "sample: the journal opens")
list(APPEND probes "1112|200,100|90 171 79" "1160|375,250|174 60 170" "1210|562,320|255 170 110"
     "1210|588,320|160 72 46")
foreach(hardware 0 1)
  set(frames ${STAGE}/frames-${hardware})
  ready_run(${hardware} ${frames})
  play_headless(out log MORVANE_FRAMES=1230 LIBGL_ALWAYS_SOFTWARE=1)
  expect_log_lines("${log}" "${lines}")
  check_pixels("${probes};540|100,560|${book_band_${hardware}}" "${log}")
  message(STATUS "bUseHardware=${hardware}: the labyrinth crossed")
  if(hardware EQUAL 0)
    file(RENAME ${STAGE}/mix.wav ${STAGE}/mix-software.wav)
  endif()
endforeach()
# The same play in a window of the virtual X server, when there is one: the same lines.
if(XVFB_RUN)
  ready_run(0 ${STAGE}/window)
  play_in_window(1230 log)
  expect_log_lines("${log}" "${lines}")
  message(STATUS "in a window: the labyrinth crossed")
endif()
# The book's voice (line 1169, 380 Hz) held for most of its second and a half, the
# step's sound (180 Hz) heard.
foreach(tone "380 1.0" "180 0.2")
  string(REPLACE " " ";" tone "${tone}")
  list(GET tone 0 hertz)
  list(GET tone 1 held)
  execute_process(COMMAND ${WAV_PROBE} ${STAGE}/mix-software.wav tone ${hertz} RESULT_VARIABLE wrc OUTPUT_VARIABLE heard)
  string(STRIP "${heard}" heard)
  message(STATUS "${hertz} Hz in the mix: ${heard}")
  if(NOT wrc EQUAL 0 OR NOT heard MATCHES "^([0-9.]+) [0-9.]+ ([0-9.]+)$" OR CMAKE_MATCH_2 LESS ${held})
    message(FATAL_ERROR "the labyrinth's ${hertz} Hz sound is not heard: ${heard}")
  endif()
endforeach()

# A damaged level: a few words where the level was, in the development tree read
# with DEVMODE=1. The trapdoor's click (frame 300) finds no level; the gallery stays.
file(WRITE ${STAGE}/Datas/CMN/CMN/Lvl/Zezida.lvl "not a level")
stage_from_tree()
set(frames ${STAGE}/damaged)
ready_run(0 ${frames})
play_headless(out log MORVANE_FRAMES=420)
expect_lines_in_order("${log}" "a damaged level: " "sample: down the gallery's trapdoor"
    "Erreur\\( CCore \\\\ LoadLevel \\) : Erreur lecture level Lvl\\\\Zezida.lvl"
    "Erreur\\( CCore \\\\ SetCurLevel \\) : Erreur Level Zezida introuvable")
if(log MATCHES "sample: at the labyrinth's start" OR log MATCHES "sample: in the gallery \\(visit 2\\)")
  message(FATAL_ERROR "a damaged level: the labyrinth was entered, or the gallery left:\n${log}")
endif()
check_pixels("400|375,250|174 60 170;400|300,490|196 74 24" "${log}")
message(STATUS "a damaged level: the trapdoor refused it, the game goes on in the gallery")
file(REMOVE_RECURSE ${STAGE})
