# The hall reached from the menu (input/play-hall.input) and its pendulum clock
# drawn and swinging in the captured frames; its script heard of a whole swing
# and the hall's scene databases loaded without an error line.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DCONFIG=<config.ini> -DDATA=<sample data>
#       -DSTAGE=<folder> -P SpriteCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
# The frames after the chapter's loading screen and its 2 s cross-fade into the
# hall (over by then at the headless pace of 40 ms a frame).
set(first 148)
math(EXPR frames "${first} + 38")
file(MAKE_DIRECTORY ${STAGE}/frames)
execute_process(COMMAND ${CMAKE_COMMAND} -E env MORVANE_HEADLESS=1 MORVANE_FRAMES=${frames} MORVANE_CAPTURE=${STAGE}/frames
                        MORVANE_INPUT=${CMAKE_CURRENT_LIST_DIR}/input/play-hall.input ${BIN}/${name}
                WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${out}\n${err}")
endif()
file(READ ${BIN}/report.log log)
if(NOT log MATCHES "sample: the hall clock swings \\(Swing\\)")
  message(FATAL_ERROR "the clock's script heard no swing: ${log}")
endif()
if(NOT log MATCHES "sample: the opening movie ended")
  message(FATAL_ERROR "the opening movie was not skipped: ${log}")
endif()
if(log MATCHES "LoadFrames|LoadDbFile")
  message(FATAL_ERROR "a scene database did not load: ${log}")
endif()

# The bob is brass (255 206 49 on the 16-bit screen), the case behind it dark
# (33 16 8), the hand black (16 16 16). Probes every other frame after the first
# at the right end of the swing, its left end and the hand.
set(brass "255 206 49")
set(dark "33 16 8")
set(right "")
set(left "")
foreach(n RANGE ${first} ${frames} 2)
  string(LENGTH "${n}" digits)
  math(EXPR pad "5 - ${digits}")
  string(REPEAT "0" ${pad} zeros)
  execute_process(COMMAND ${PNG_PROBE} ${STAGE}/frames/frame-${zeros}${n}.png 271 289 218 289 245 120
                  RESULT_VARIABLE rc OUTPUT_VARIABLE probe)
  if(NOT rc EQUAL 0 OR NOT probe MATCHES "^800 600 ([0-9 ]+)\n800 600 ([0-9 ]+)\n800 600 ([0-9 ]+)\n$")
    message(FATAL_ERROR "unexpected frame ${n}: ${probe}")
  endif()
  foreach(colour IN ITEMS "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
    if(NOT colour STREQUAL brass AND NOT colour STREQUAL dark)
      message(FATAL_ERROR "frame ${n}: ${colour} is neither the bob nor the case")
    endif()
  endforeach()
  if(NOT CMAKE_MATCH_3 STREQUAL "16 16 16")
    message(FATAL_ERROR "frame ${n}: no clock hand at 245, 120 (${CMAKE_MATCH_3})")
  endif()
  list(APPEND right "${CMAKE_MATCH_1}")
  list(APPEND left "${CMAKE_MATCH_2}")
endforeach()
foreach(side IN ITEMS right left)
  list(REMOVE_DUPLICATES ${side})
  list(LENGTH ${side} kinds)
  if(NOT kinds EQUAL 2)
    message(FATAL_ERROR "the pendulum does not swing at the ${side} end: only ${${side}}")
  endif()
endforeach()
file(REMOVE_RECURSE ${STAGE})
