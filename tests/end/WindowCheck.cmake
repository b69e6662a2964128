# The program run in a virtual X server: its window opened, its frames
# presented, exit 0. The system's display libraries keep memory of their own to
# the end, so the leak check is off here.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DXVFB_RUN=<xvfb-run> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder>
#       -P WindowCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MORVANE_HEADLESS --unset=SDL_VIDEODRIVER MORVANE_FRAMES=5
                        ASAN_OPTIONS=detect_leaks=0
                        ${XVFB_RUN} -a -s "-screen 0 1024x768x24" ${BIN}/${name}
                WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${run_bound})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${out}\n${err}")
endif()
if(NOT out MATCHES "for [1-5] frames at 800 x 600 in a window \\(x11\\)")
  message(FATAL_ERROR "unexpected output: ${out}\n${err}")
endif()
file(REMOVE_RECURSE ${STAGE})
