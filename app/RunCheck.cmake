# Runs the program staged beside the sample config.ini for a few frames and
# checks that it ends with 0, says what it ran and writes its log.
# cmake -DPROGRAM=<morvane> -DCONFIG=<config.ini> -DSTAGE=<folder> -P RunCheck.cmake
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY ${PROGRAM} ${CONFIG} DESTINATION ${STAGE})
get_filename_component(name ${PROGRAM} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E env MORVANE_HEADLESS=1 MORVANE_FRAMES=4 ${STAGE}/${name} one "two words"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${out}\n${err}")
endif()
if(NOT out MATCHES "for 4 frames")
  message(FATAL_ERROR "unexpected output: ${out}")
endif()
file(READ ${STAGE}/report.log log)
if(NOT log MATCHES "// Debugging : " OR NOT log MATCHES "Exit : 4 images")
  message(FATAL_ERROR "unexpected log: ${log}")
endif()
file(REMOVE_RECURSE ${STAGE})
