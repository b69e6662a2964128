# The program run headless for a few frames captured into PNG files: the last
# one of the sample's 800 x 600 screen shows the profile screen's first logo. The
# frames then try the probe that compares two folders of frames.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DPNG_COMPARE=<png compare> -DCONFIG=<config.ini> -DDATA=<sample data>
#       -DSTAGE=<folder> -P CaptureCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
file(MAKE_DIRECTORY ${STAGE}/frames)
execute_process(COMMAND ${CMAKE_COMMAND} -E env MORVANE_HEADLESS=1 MORVANE_FRAMES=3 MORVANE_CAPTURE=${STAGE}/frames
                        ${BIN}/${name}
                WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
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

# The frame folders' comparison of the rebuild checks: a copy of the frames is the
# same; a frame made another picture (the black first one) and a frame the copy
# lacks are named, the first with its figures.
file(COPY ${STAGE}/frames/ DESTINATION ${STAGE}/copy)
execute_process(COMMAND ${PNG_COMPARE} --folders ${STAGE}/frames ${STAGE}/copy RESULT_VARIABLE rc OUTPUT_VARIABLE said)
if(NOT rc EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "the frames and their copy compared as not the same (${rc}): ${said}")
endif()
file(COPY_FILE ${STAGE}/frames/frame-00001.png ${STAGE}/copy/frame-00003.png)
file(REMOVE ${STAGE}/copy/frame-00002.png)
execute_process(COMMAND ${PNG_COMPARE} --folders ${STAGE}/frames ${STAGE}/copy RESULT_VARIABLE rc OUTPUT_VARIABLE said)
if(NOT rc EQUAL 1 OR NOT said MATCHES "^frame-00002.png: only in [^\n]*/frames\nframe-00003.png: [0-9.]+ [0-9]+ [1-9][0-9]* 480000\n$")
  message(FATAL_ERROR "the frames against a copy with one frame changed and one gone (${rc}): ${said}")
endif()
file(REMOVE_RECURSE ${STAGE})
