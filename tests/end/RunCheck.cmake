# The program run for a few frames: it ends with 0, says what it ran, writes its
# log, and the sound it opened records the mix into MORVANE_SOUND_OUT.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder> -P RunCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
# Run from its own folder, as an installed game is; its quick save lies in the install path.
# Of its four frames the game counts the first: the others show the profile screen's
# first logo, whose movie frames are not the game's.
execute_process(COMMAND ${CMAKE_COMMAND} -E env MORVANE_HEADLESS=1 MORVANE_FRAMES=4
                        MORVANE_SOUND_OUT=${BIN}/mix.wav ${BIN}/${name} one "two words"
                WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${out}\n${err}")
endif()
if(NOT out MATCHES "for 1 frames")
  message(FATAL_ERROR "unexpected output: ${out}")
endif()
file(READ ${BIN}/report.log log)
if(NOT log MATCHES "// Debugging : " OR NOT log MATCHES "Exit : 1 images"
   OR NOT log MATCHES "sample: Morvane sample, interface ready in chapter 1 \\(version 1.0.0\\)"
   OR NOT log MATCHES "sample: quick save 0, quick load 0, chapter 1 again" OR NOT EXISTS ${STAGE}/Datas/Save.tmp)
  message(FATAL_ERROR "unexpected log: ${log}")
endif()
if(NOT EXISTS ${BIN}/mix.wav)
  message(FATAL_ERROR "no sound recorded: ${log}")
endif()
file(READ ${BIN}/mix.wav head LIMIT 12 HEX)
if(NOT head MATCHES "^52494646........57415645$")
  message(FATAL_ERROR "the recorded mix is not a WAV file: ${head}")
endif()
file(REMOVE_RECURSE ${STAGE})
