# The program run headless for a few frames captured into PNG files: the last
# one of the sample's 800 x 600 screen shows the profile screen's first logo.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DCONFIG=<config.ini> -DDATA=<sample data>
#       -DSTAGE=<folder> -P CaptureCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
file(MAKE_DIRECTORY ${STAGE}/frames)
execute_process(COMMAND ${CMAKE_COMMAND} -E env MORVANE_HEADLESS=1 MORVANE_FRAMES=3 MORVANE_CAPTURE=${STAGE}/frames
                        ${BIN}/${name}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${out}\n${err}")
endif()
# The profile screen's logo is a movie, whose frames the game does not count.
if(NOT out MATCHES "for 1 frames at 800 x 600 headless")
  message(FATAL_ERROR "unexpected output: ${out}")
endif()
if(EXISTS ${STAGE}/frames/frame-00004.png OR NOT EXISTS ${STAGE}/frames/frame-00003.png)
  message(FATAL_ERROR "expected exactly 3 captured frames")
endif()
execute_process(COMMAND ${PNG_PROBE} ${STAGE}/frames/frame-00003.png 375 275 RESULT_VARIABLE rc OUTPUT_VARIABLE probe)
string(STRIP "${probe}" probe)
if(NOT rc EQUAL 0 OR NOT probe MATCHES "^800 600 ([0-9]+) ([0-9]+) ([0-9]+)$")
  message(FATAL_ERROR "unexpected frame: ${probe}")
endif()
set(expected_centre 90 30 50)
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
