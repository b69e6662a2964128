# The program staged without the sample's string table: the engine core's start
# fails, the program ends with a failure code and the log says why.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder> -P FailCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
file(REMOVE ${STAGE}/Datas/CMN/CMN/Txt/MiraseIII.bin ${STAGE}/Datas/cd1/cmn_cmn.bf)
execute_process(COMMAND ${CMAKE_COMMAND} -E env MORVANE_HEADLESS=1 MORVANE_FRAMES=4 ${BIN}/${name}
                WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "a failed start ended with 0\n${out}\n${err}")
endif()
file(READ ${BIN}/report.log log)
if(NOT log MATCHES "Erreur\\( CCore \\\\ Create \\) : Erreur creation gestionnaire de string !")
  message(FATAL_ERROR "unexpected log: ${log}")
endif()
file(REMOVE_RECURSE ${STAGE})
