# Starts the sample straight into the serpent puzzle (sLoadAndSet=serpent) for a
# few frames and checks that the board loaded (the puzzle's screen says so when
# it is made, which comes after the board) and that the puzzle's music, a 330 Hz
# tone, sounds in the recorded mix.
# cmake -DPROGRAM=<morvane> -DWAV_PROBE=<wav probe> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder>
#       -P SerpentCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
string(REPLACE "[OPTION]\n" "[OPTION]\nsLoadAndSet=serpent\n" staged_config "${staged_config}")
file(WRITE ${BIN}/${config_name} "${staged_config}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env MORVANE_HEADLESS=1 MORVANE_FRAMES=40
                        MORVANE_SOUND_OUT=${BIN}/mix.wav ${BIN}/${name}
                WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${out}\n${err}")
endif()
file(READ ${BIN}/report.log log)
first_error_line("${log}" error)
if(NOT log MATCHES "sample: the serpent's board is set" OR NOT error STREQUAL "")
  message(FATAL_ERROR "the serpent puzzle did not start: ${error}\n${log}")
endif()
execute_process(COMMAND ${WAV_PROBE} ${BIN}/mix.wav tone 330 RESULT_VARIABLE wrc OUTPUT_VARIABLE music)
string(STRIP "${music}" music)
message(STATUS "the music's pitch against its neighbours: ${music}")
if(NOT wrc EQUAL 0 OR NOT music MATCHES "^([0-9]+)" OR CMAKE_MATCH_1 LESS 5)
  message(FATAL_ERROR "the puzzle's music is not heard: ${music}")
endif()
file(REMOVE_RECURSE ${STAGE})
