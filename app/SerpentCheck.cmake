# Starts the sample straight into the serpent puzzle (sLoadAndSet=serpent) and
# checks that the board loaded (the puzzle's screen says so when it is made,
# which comes after the board), that the board is drawn (the serpent's head and
# Maia in their cells of the first frames), that a click on the cell beside Maia
# is her move and the computer answers it, and that the puzzle's music, a 330 Hz
# tone, sounds in the recorded mix.
# cmake -DPROGRAM=<morvane> -DWAV_PROBE=<wav probe> -DPNG_PROBE=<png probe> -DCONFIG=<config.ini>
#       -DDATA=<sample data> -DSTAGE=<folder> -DINPUT=<input file> -P SerpentCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
string(REPLACE "[OPTION]\n" "[OPTION]\nsLoadAndSet=serpent\n" staged_config "${staged_config}")
file(WRITE ${BIN}/${config_name} "${staged_config}")
set(frames ${STAGE}/frames)
file(MAKE_DIRECTORY ${frames})
execute_process(COMMAND ${CMAKE_COMMAND} -E env MORVANE_HEADLESS=1 MORVANE_FRAMES=600 MORVANE_INPUT=${INPUT}
                        MORVANE_CAPTURE=${frames} MORVANE_SOUND_OUT=${BIN}/mix.wav ${BIN}/${name}
                WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${out}\n${err}")
endif()
file(READ ${BIN}/report.log log)
first_error_line("${log}" error)
if(NOT log MATCHES "sample: the serpent's board is set" OR NOT error STREQUAL "")
  message(FATAL_ERROR "the serpent puzzle did not start: ${error}\n${log}")
endif()
if(NOT log MATCHES "sample: the serpent's board is set.*Coup choisi: ")
  message(FATAL_ERROR "the serpent did not answer Maia's move:\n${log}")
endif()
# The board in frame 5: the brightest pixel of the head's cell (column 3 of row 0)
# is the head's green (the east head: a blue of 82), of Maia's cell (column 5 of
# row 3) her blue, within 12 of the green and blue channels (each sprite's frames
# differ in red only, and the animated ones may show either).
foreach(probe "3 0 0 115 82" "5 3 0 165 231")
  string(REPLACE " " ";" probe "${probe}")
  list(GET probe 0 column)
  list(GET probe 1 row)
  math(EXPR x0 "133 + 92 * ${column}")
  math(EXPR y0 "114 + 92 * ${row}")
  math(EXPR x1 "${x0} + 90")
  math(EXPR y1 "${y0} + 90")
  execute_process(COMMAND ${PNG_PROBE} ${frames}/frame-00005.png ${x0},${y0},${x1},${y1}
                  RESULT_VARIABLE prc OUTPUT_VARIABLE got)
  string(STRIP "${got}" got)
  set(close FALSE)
  if(prc EQUAL 0 AND got MATCHES "^800 600 ([0-9]+ [0-9]+ [0-9]+)$")
    list(SUBLIST probe 2 3 expected)
    string(REPLACE ";" " " expected "${expected}")
    colours_close("${CMAKE_MATCH_1}" "${expected}" "2;3" close)
  endif()
  if(NOT close)
    message(FATAL_ERROR "the board's cell ${column}, ${row} in frame 5: ${got}, not ${probe}")
  endif()
endforeach()
execute_process(COMMAND ${WAV_PROBE} ${BIN}/mix.wav tone 330 RESULT_VARIABLE wrc OUTPUT_VARIABLE music)
string(STRIP "${music}" music)
message(STATUS "the music's pitch against its neighbours: ${music}")
if(NOT wrc EQUAL 0 OR NOT music MATCHES "^([0-9]+)" OR CMAKE_MATCH_1 LESS 5)
  message(FATAL_ERROR "the puzzle's music is not heard: ${music}")
endif()
file(REMOVE_RECURSE ${STAGE})
