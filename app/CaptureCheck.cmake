# Runs the program headless beside the sample config.ini, lets it present a few
# frames into PNG files and checks the size and colour of the last one, through
# the 16-bit screen of the sample at 800 x 600, a little above and left of the
# centre (where the cursor is not): the first logo of the profile screen, the
# game's first screen, whose movie frames the game does not count among its own
# (FIRST_SCREEN menu), or the manor's hall, the sample's first scene, which the
# frame loads and draws (its panorama through the warp renderer) when the game
# starts without its menu (FIRST_SCREEN level).
# cmake -DPROGRAM=<morvane> -DPROBE=<png probe> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder>
#       -DFIRST_SCREEN=menu|level -P CaptureCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
file(MAKE_DIRECTORY ${STAGE}/frames)
execute_process(COMMAND ${CMAKE_COMMAND} -E env MORVANE_HEADLESS=1 MORVANE_FRAMES=3 MORVANE_CAPTURE=${STAGE}/frames
                        ${BIN}/${name}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${out}\n${err}")
endif()
set(counted 3)
if(FIRST_SCREEN STREQUAL "menu")
  set(counted 1)
endif()
if(NOT out MATCHES "for ${counted} frames at 800 x 600 headless")
  message(FATAL_ERROR "unexpected output: ${out}")
endif()
if(EXISTS ${STAGE}/frames/frame-00004.png OR NOT EXISTS ${STAGE}/frames/frame-00003.png)
  message(FATAL_ERROR "expected exactly 3 captured frames")
endif()
execute_process(COMMAND ${PROBE} ${STAGE}/frames/frame-00003.png 375 275 RESULT_VARIABLE rc OUTPUT_VARIABLE probe)
string(STRIP "${probe}" probe)
if(NOT rc EQUAL 0 OR NOT probe MATCHES "^800 600 ([0-9]+) ([0-9]+) ([0-9]+)$")
  message(FATAL_ERROR "unexpected frame: ${probe}")
endif()
if(FIRST_SCREEN STREQUAL "menu")
  set(expected_centre 90 30 50)
else()
  set(expected_centre 150 90 40)
endif()
foreach(index 1 2 3)
  math(EXPR at "${index} - 1")
  list(GET expected_centre ${at} expected)
  math(EXPR low "${expected} - 8")
  math(EXPR high "${expected} + 8")
  if(CMAKE_MATCH_${index} LESS low OR CMAKE_MATCH_${index} GREATER high)
    message(FATAL_ERROR "unexpected colour: ${probe}")
  endif()
endforeach()
file(REMOVE_RECURSE ${STAGE})
