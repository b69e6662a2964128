# Starts the program on one broken install and checks what it says and how it
# ends. The cases, with the exit code and the lines expected:
#   config_missing      no config.ini: says each default; without an install
#                       path the engine core cannot start                   1
#   config_folder       config.ini is a folder                              1
#   config_unreadable   config.ini cannot be opened (a link to itself)      1
#   bad_resolution      bScreenResolution=7: said (the game sets 800 x 600) 0
#   bad_values          switches other than 0 or 1, numbers out of range
#                       or not numbers: each said, with what is taken;
#                       bScreenResolution's value replaced by the game, said 0
#   config_noise        config.ini of random bytes: said; the core cannot
#                       start, its last error lines said with no log        1
#   wrong_path          PATH= names a folder that is not there: the log
#                       names it before the core's own line                 1
#   log_unwritable      LOG=1, report.log cannot be created                 0
#   capture_missing     MORVANE_CAPTURE names a missing folder              1
#   capture_file        MORVANE_CAPTURE names a file                        1
#   capture_readonly    MORVANE_CAPTURE names a folder it cannot write      1
#   display_silent      DISPLAY names a display that does not answer        0, headless and said
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder> -DCASE=<case>
#       -P BrokenStartCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
set(config ${BIN}/config.ini)
file(REMOVE ${config})
set(env MORVANE_HEADLESS=1 SDL_VIDEODRIVER=dummy MORVANE_FRAMES=2)
set(code 0)
# The game counts its first frame; the next one shows the profile screen's first logo.
set(out_expected "for 1 frames at 800 x 600 headless")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)

if(CASE MATCHES "^config_")
  set(code 1)
  set(out_expected "^$")
endif()
if(CASE STREQUAL "config_missing")
  set(err_expected "config.ini illisible \\(missing\\) : \\[OPTION\\] LOG = \"0\" par defaut")
elseif(CASE STREQUAL "config_folder")
  file(MAKE_DIRECTORY ${config})
  set(err_expected "config.ini illisible \\(a folder\\) : \\[OPTION\\] DVDMODE = \"0\" par defaut")
elseif(CASE STREQUAL "config_unreadable")
  file(CREATE_LINK config.ini ${config} SYMBOLIC)
  set(err_expected "config.ini illisible \\([^)]*symbolic links\\) : \\[OPTION\\] bScreenResolution")
elseif(CASE STREQUAL "bad_resolution")
  file(WRITE ${config} "[OPTION]\r\nLOG=1\r\nDEVMODE=1\r\nbScreenResolution=7\r\n")
  set(err_expected "bScreenResolution = 7 hors de 0 a 3 : 640 x 480")
  string(APPEND out_expected ".*log ${BIN}/report.log")
elseif(CASE STREQUAL "bad_values")
  file(WRITE ${config} "[OPTION]\r\nLOG=1\r\nDEVMODE=1\r\nbScreenResolution=abc\r\nbUseHardware=7\r\nbFullScreen=-5\r\n"
                       "bUse32BitsScreen=banana\r\nnProfiles=-3\r\n[INSTALL]\r\nLANGUAGE=99\r\n")
  set(err_expected "bFullScreen = -5 n'est ni 0 ni 1 : pris pour 1 \\(plein ecran\\)\n.*"
      "bScreenResolution = abc n'est pas un nombre de 0 a 3 : 640 x 480\n.*"
      "bUseHardware = 7 n'est ni 0 ni 1 : pris pour 0 \\(rendu logiciel\\)\n.*"
      "bUse32BitsScreen = banana n'est ni 0 ni 1 : pris pour 0 \\(ecran 16 bits\\)\n.*"
      "nProfiles = -3 hors de 0 a 5 : profils comptes de 0\n.*LANGUAGE = 99 hors de 0 a 7")
  string(REPLACE ";" "" err_expected "${err_expected}")
  set(log_expected "bUseHardware = 7 n'est ni 0 ni 1" "bScreenResolution = \"abc\" de config.ini remplace par \"1\""
      "Init : rendu logiciel \\(bUseHardware = \"7\"\\)"
      "Init : bUse32BitsScreen = \"banana\" remplace par \"[01]\" \\(ecran (16|32) bits"
      "Profils : nProfiles = -3 est negatif, les profils sont faits de nouveau depuis le premier")
  string(APPEND out_expected ".*log ${BIN}/report.log")
elseif(CASE STREQUAL "config_noise")
  string(RANDOM LENGTH 3000 RANDOM_SEED 11 ALPHABET "=[]#;%&!?-_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n\t " noise)
  file(WRITE ${config} "${noise}")
  set(code 1)
  set(err_expected "config.ini n'a ni section \\[OPTION\\] ni section \\[INSTALL\\].*"
      "the engine core could not start.*no log says why \\(LOG is not 1 in config.ini\\), its last error lines:.*"
      "Erreur\\( CCore \\\\ Create \\) : Erreur cr[^ ]+ation file manager")
  string(REPLACE ";" "" err_expected "${err_expected}")
  set(out_expected "^$")
elseif(CASE STREQUAL "wrong_path")
  string(REGEX REPLACE "\nPATH=[^\r\n]*" "\nPATH=${STAGE}/Datos" wrong "${staged_config}")
  file(WRITE ${config} "${wrong}")
  set(code 1)
  set(err_expected ".*")
  set(out_expected "^$")
  set(log_expected "pas de liste INS\\\\Install.ins dans le dossier \"${STAGE}/Datos\" \\(PATH de config.ini\\)"
      "Erreur\\( CCore \\\\ Create \\) : Erreur cr[^ ]+ation file manager !")
elseif(CASE STREQUAL "log_unwritable")
  file(WRITE ${config} "[OPTION]\r\nLOG=1\r\nDEVMODE=1\r\n")
  file(MAKE_DIRECTORY ${BIN}/report.log)
  set(err_expected "cannot create the log ${BIN}/report.log")
  string(APPEND out_expected ".*log not written")
elseif(CASE MATCHES "^capture_")
  file(WRITE ${config} "${staged_config}")
  set(capture ${STAGE}/frames)
  if(CASE STREQUAL "capture_file")
    file(WRITE ${capture} "")
  elseif(CASE STREQUAL "capture_readonly")
    if(uid STREQUAL "0")
      message("the superuser writes everywhere: nothing to check")
      file(REMOVE_RECURSE ${STAGE})
      return()
    endif()
    file(MAKE_DIRECTORY ${capture})
    file(CHMOD ${capture} DIRECTORY_PERMISSIONS OWNER_READ OWNER_EXECUTE)
  endif()
  list(APPEND env MORVANE_CAPTURE=${capture})
  set(code 1)
  set(err_expected "cannot capture frames into MORVANE_CAPTURE=${capture}")
  set(out_expected "^$")
elseif(CASE STREQUAL "display_silent")
  file(WRITE ${config} "${staged_config}")
  # No window, no X server at that number; the display libraries keep memory to the end.
  set(env --unset=MORVANE_HEADLESS --unset=SDL_VIDEODRIVER --unset=WAYLAND_DISPLAY DISPLAY=:1987
          MORVANE_FRAMES= ASAN_OPTIONS=detect_leaks=0)
  set(err_expected "the display \\(DISPLAY=:1987\\) cannot be opened: .*; running headless")
  set(out_expected "for 1 frames at 800 x 600 headless")
else()
  message(FATAL_ERROR "unknown case ${CASE}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${BIN}/${name}
                WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${run_bound})
if(NOT rc STREQUAL "${code}")
  message(FATAL_ERROR "${CASE}: exit code ${rc}, expected ${code}\n${out}\n${err}")
endif()
if(NOT err MATCHES "${err_expected}")
  message(FATAL_ERROR "${CASE}: standard error lacks \"${err_expected}\":\n${err}")
endif()
if(NOT out MATCHES "${out_expected}")
  message(FATAL_ERROR "${CASE}: standard output does not match \"${out_expected}\":\n${out}")
endif()
if(log_expected)
  file(READ ${BIN}/report.log log)
  expect_lines_in_order("${log}" "${CASE}: " ${log_expected})
endif()
# A profile made then keeps the renderer the program took.
if(CASE STREQUAL "bad_values")
  file(READ ${STAGE}/Users/Profile1/config.ini profile)
  if(NOT profile MATCHES "bUseHardware=0\r?\n" OR NOT profile MATCHES "bUse32=[01]\r?\n")
    message(FATAL_ERROR "${CASE}: the first profile does not keep the switches as taken:\n${profile}")
  endif()
endif()
if(CASE STREQUAL "capture_readonly")
  file(CHMOD ${capture} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endif()
file(REMOVE_RECURSE ${STAGE})
