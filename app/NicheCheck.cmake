# Plays the sample into the gallery's niche (the zoom puzzle "MemphisNiche") and
# checks that the close-up opens over the gallery, that a click on its scorpion
# reaches the puzzle's script, which hides it (the scorpion's place differs
# between a frame before the click and one after), that a click on its crack
# ends it, and that the program ends cleanly at its frame limit.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DCONFIG=<config.ini> -DDATA=<sample data>
#       -DSTAGE=<folder> -DINPUT=<input file> -P NicheCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
set(frames ${STAGE}/frames)
file(MAKE_DIRECTORY ${frames})
execute_process(COMMAND ${CMAKE_COMMAND} -E env MORVANE_HEADLESS=1 MORVANE_FRAMES=588 MORVANE_INPUT=${INPUT}
                        MORVANE_CAPTURE=${frames} ${BIN}/${name}
                WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${out}\n${err}")
endif()
file(READ ${BIN}/report.log log)
first_error_line("${log}" error)
if(NOT error STREQUAL "")
  message(FATAL_ERROR "an error line: ${error}\n${log}")
endif()
if(NOT log MATCHES "sample: in the gallery \\(visit 1\\).*sample: the niche, seen close.*sample: in the niche.*sample: the scorpion runs away.*sample: out of the niche.*sample: the niche closed after [0-9]+ frames")
  message(FATAL_ERROR "the niche's close-up did not run its course:\n${log}")
endif()
# The scorpion's body right of the cursor, before its click (frame 428) and after (frame 468).
foreach(frame 00428 00468)
  execute_process(COMMAND ${PNG_PROBE} ${frames}/frame-${frame}.png 460,318,476,330 RESULT_VARIABLE prc OUTPUT_VARIABLE got)
  string(STRIP "${got}" got)
  if(NOT prc EQUAL 0 OR NOT got MATCHES "^800 600 [0-9]+ [0-9]+ [0-9]+$")
    message(FATAL_ERROR "frame ${frame}: unexpected picture: ${got}")
  endif()
  set(seen_${frame} "${got}")
endforeach()
if(seen_00428 STREQUAL seen_00468)
  message(FATAL_ERROR "the scorpion did not go: ${seen_00428} in both frames")
endif()
file(REMOVE_RECURSE ${STAGE})
