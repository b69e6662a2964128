# Runs the program headless on the sample for a few dozen frames, captured into
# PNG files, and checks that the hall's pendulum clock (a sprite of the
# panorama) is drawn and swings: its dial's hour hand stays where it is, while
# the bob passes two points of its path (the right and the left end of the
# swing), so each of them shows the bob in some frames and the dark case in
# others; the scene's script heard of a whole swing, and the hall's 3D frames
# and the clock's track (".db" files) loaded without an error line.
# When the sample starts on its menu (FIRST_SCREEN menu), "Play" is clicked first
# and the space bar skips the opening movie (app/check/play-hall.input); the
# frames are probed from the 120th on, after the chapter's loading screen and its
# 2 s cross-fade into the hall (over by then at the headless pace of 40 ms a frame).
# cmake -DPROGRAM=<morvane> -DPROBE=<png probe> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder>
#       -DFIRST_SCREEN=menu|level -P SpriteCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
set(first 2)
set(input "")
if(FIRST_SCREEN STREQUAL "menu")
  set(first 120)
  set(input MORVANE_INPUT=${CMAKE_CURRENT_LIST_DIR}/check/play-hall.input)
endif()
math(EXPR frames "${first} + 38")
file(MAKE_DIRECTORY ${STAGE}/frames)
execute_process(COMMAND ${CMAKE_COMMAND} -E env MORVANE_HEADLESS=1 MORVANE_FRAMES=${frames} MORVANE_CAPTURE=${STAGE}/frames
                        ${input} ${BIN}/${name}
                WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${out}\n${err}")
endif()
file(READ ${BIN}/report.log log)
if(NOT log MATCHES "sample: the hall clock swings \\(Swing\\)")
  message(FATAL_ERROR "the clock's script heard no swing: ${log}")
endif()
if(FIRST_SCREEN STREQUAL "menu" AND NOT log MATCHES "sample: the opening movie ended")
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
  execute_process(COMMAND ${PROBE} ${STAGE}/frames/frame-${zeros}${n}.png 271 289 218 289 245 120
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
