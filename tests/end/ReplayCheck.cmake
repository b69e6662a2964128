# The chapter's session played twice headless, the second time beside a load
# of busy loops (scripts/cpuhog.sh): the same frames, log lines and recorded sound.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder>
#       -DINPUT=<input file> -DHOG=<cpuhog.sh> -P ReplayCheck.cmake
set(base ${STAGE})

# Runs the session on a stage of its own into ${<run>_stage}/<run>: its frames,
# its mix (mix.wav) and its log (report.log) without the banner's date and with
# the stage's path as "<stage>"; with
# <loaded>, beside the load.
macro(replay run loaded)
  set(STAGE ${base})
  include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
  stage_from_archive(frames)
  set(${run}_stage ${STAGE})
  set(folder ${STAGE}/${run})
  ready_run(0 ${folder}/frames)
  set(session ${CMAKE_COMMAND} -E env MORVANE_HEADLESS=1 MORVANE_INPUT=${INPUT} MORVANE_CAPTURE=${folder}/frames
              MORVANE_SOUND_OUT=${folder}/mix.wav MORVANE_FRAMES=2100 ${BIN}/${name})
  if(${loaded})
    set(session bash ${HOG} --while ${session})
  endif()
  execute_process(COMMAND ${session} WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${run_bound})
  set(log "")
  if(EXISTS ${BIN}/report.log)
    file(READ ${BIN}/report.log log)
  endif()
  expect_clean_exit("${run}" "${rc}" "${out}" "${err}" "${log}")
  if(err MATCHES "the replay clock went on[^\n]*")
    message(FATAL_ERROR "${run}: ${CMAKE_MATCH_0}")
  endif()
  string(REGEX REPLACE "// Debugging : [^\n]*" "// Debugging :" log "${log}")
  string(REPLACE "${STAGE}" "<stage>" log "${log}")
  file(WRITE ${folder}/report.log "${log}")
  message(STATUS "${run}: ${out}")
endmacro()

replay(quiet FALSE)
replay(loaded TRUE)

execute_process(COMMAND diff -rq ${quiet_stage}/quiet/frames ${loaded_stage}/loaded/frames RESULT_VARIABLE rc OUTPUT_VARIABLE differ)
file(GLOB captured ${quiet_stage}/quiet/frames/frame-*.png)
list(LENGTH captured count)
if(NOT rc EQUAL 0 OR count LESS 1500)
  message(FATAL_ERROR "the frames of the loaded run differ from the quiet run's (${count} frames):\n${differ}")
endif()
execute_process(COMMAND diff ${quiet_stage}/quiet/report.log ${loaded_stage}/loaded/report.log RESULT_VARIABLE rc OUTPUT_VARIABLE differ)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the log of the loaded run differs from the quiet run's:\n${differ}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${quiet_stage}/quiet/mix.wav ${loaded_stage}/loaded/mix.wav RESULT_VARIABLE rc)
file(SIZE ${quiet_stage}/quiet/mix.wav bytes)
if(NOT rc EQUAL 0 OR bytes LESS 100000)
  message(FATAL_ERROR "the recorded sound of the loaded run differs from the quiet run's (${bytes} bytes)")
endif()
message(STATUS "${count} frames, the log and ${bytes} bytes of sound alike under load")
file(REMOVE_RECURSE ${quiet_stage} ${loaded_stage})
