# The sample played on broken data: each fault said once, the player given a
# way on. PART pictures: the menu's picture, the opening movie and the gallery's
# panorama missing (software and hardware mode); PART level: a syntax error in a
# scene's script; PART menu: the menu page's script missing.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DCONFIG=<config.ini> -DDATA=<sample data>
#       -DSTAGE=<folder> -DINPUT=<input file> -DPART=pictures|level|menu -P BrokenDataCheck.cmake
cmake_policy(SET CMP0007 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)

set(tree ${STAGE}/Datas/CMN/CMN)
stage_from_tree()

# Ends the check when the log holds any of the patterns (<what> says why they should not be there).
function(expect_absent log what)
  foreach(pattern IN LISTS ARGN)
    if(log MATCHES "${pattern}")
      message(FATAL_ERROR "${what}: the log has \"${pattern}\":\n${log}")
    endif()
  endforeach()
endfunction()

# Ends the check when the log has more than <most> error lines: a fault said at
# every frame would fill it with hundreds.
function(expect_errors_at_most log most)
  string(REGEX MATCHALL "Erreur[^\n]*" errors "${log}")
  list(LENGTH errors count)
  if(count GREATER ${most})
    message(FATAL_ERROR "${count} error lines, more than ${most}:\n${log}")
  endif()
endfunction()

# The hall's wall where the gallery would show its own colour (174 60 170); the
# menu's night-blue field; a button's face.
set(HALL_WALL "150 90 40")
set(MENU_FIELD "23 32 87")
set(BUTTON "231 181 49")

if(PART STREQUAL "pictures")
  file(REMOVE ${tree}/Jpg/Menu.jpg ${tree}/Vid/Intro.zar ${tree}/Zu6/Gallery.zu6)
  set(lines "Erreur\\( CPage \\\\ Create \\) : Erreur cr[^ ]+ation item ! \\(fond Jpg\\\\Menu.jpg : la page Main est montr[^ ]+e sur du noir\\)"
      "sample: Play, the manor is loading" "Erreur\\( CVideoItem \\\\ Create \\) : film VID\\\\INTRO.ZAR introuvable"
      "sample: in the hall \\(visit 1\\)" "sample: the door to the gallery"
      "Erreur\\( CWarpItem \\\\ Loadpanorama \\) : Erreur ouverture fichier Zu6\\\\Gallery.zu6"
      "Erreur\\( CScene \\\\ Activate \\):Erreur panorama Pano introuvable, sc[^ ]+ne Warp_2 refus[^ ]+e"
      "Erreur\\( CCore \\\\ MainLoop \\) : Erreur Hall Warp_2 ne peut [^ ]+tre montr[^ ]+, le joueur reste en Hall Warp_1"
      "sample: in the hall \\(visit 2\\)" "sample: Escape, back to the menu" "sample: Quit")
  # The menu on black with its buttons (frame 34), the hall again after the door
  # refused (190): its wall, not the gallery's.
  set(probes "34|100,300|0 0 0" "34|296,352|${BUTTON}" "190|375,250|${HALL_WALL}")
  foreach(hardware 0 1)
    set(frames ${STAGE}/frames-${hardware})
    ready_run(0 ${frames})
    if(hardware)
      # The first player's own settings ask for Direct3D.
      file(WRITE ${STAGE}/Users/Profile1/config.ini "[OPTIONS]\r\nsName=Joueur 1\r\nbSubtitle=1\r\nbUseHardware=1\r\n"
                 "bUse32=0\r\nnWarpSpeed=2\r\nnResolution=1\r\nnVolume=100\r\n")
    endif()
    play_headless(out log MORVANE_FRAMES=270 LIBGL_ALWAYS_SOFTWARE=1)
    expect_lines_in_order("${log}" "bUseHardware=${hardware}: " ${lines})
    expect_absent("${log}" "bUseHardware=${hardware}" "sample: in the gallery")
    expect_errors_at_most("${log}" 25)
    # The menu made again after Escape says its missing picture no more.
    expect_said_times("${log}" "fond Jpg\\\\Menu.jpg" 1 "bUseHardware=${hardware}: the menu's missing picture said ")
    if(hardware)
      expect_lines_in_order("${log}" "the profile's renderer: " "Init : rendu logiciel \\(bUseHardware = \"0\"\\)"
          "Profils : Profile1 demande le rendu Direct3D \\(bUseHardware = \"1\" du profil, au lieu de \"0\" de config.ini\\)"
          "Init : rendu Direct3D \\(bUseHardware = \"1\"\\)")
    endif()
    check_pixels("${probes}" "${log}")
    message(STATUS "bUseHardware=${hardware}: each missing file said, the menu and the hall kept")
  endforeach()
elseif(PART STREQUAL "level")
  file(APPEND ${tree}/Scp/Warp_3.scp "\nthis is ( not a script\n")
  set(frames ${STAGE}/frames)
  ready_run(0 ${frames})
  # An earlier run counted five profiles, then the Users folder went.
  file(READ ${BIN}/${config_name} config)
  string(REPLACE "[OPTION]" "[OPTION]\r\nnProfiles=5" config "${config}")
  file(WRITE ${BIN}/${config_name} "${config}")
  play_headless(out log)
  expect_lines_in_order("${log}" "a broken scene script: "
      "Profils : nProfiles = 5 mais le dossier des profils manque, les profils sont faits de nouveau depuis le premier"
      "sample: Play, the manor is loading" "Erreur \\( CScriptManager \\\\ CreateScript \\) : Erreur de chargement du script 'Scp\\\\Warp_3.scp'"
      "Erreur\\( CCore \\\\ LoadLevel \\) : Erreur lecture level Lvl\\\\Manor.lvl"
      "Erreur\\( CPuzzleLoader \\\\ Update \\) : Erreur le niveau Manor \\(Lvl\\\\Manor.lvl, Hall Warp_1\\) n'est pas arriv[^ ]+, retour au menu"
      "sample: Quit")
  expect_absent("${log}" "a broken scene script" "sample: in the hall" "sample: the manor is loaded")
  foreach(profile 1 5)
    if(NOT EXISTS ${STAGE}/Users/Profile${profile}/config.ini)
      message(FATAL_ERROR "the profiles were not made again: no Profile${profile}\n${log}")
    endif()
  endforeach()
  # The menu again over the loading screen's place, its Play button lit.
  check_pixels("150|296,352|${BUTTON};150|100,300|${MENU_FIELD}" "${log}")
  message(STATUS "a broken scene script: the manor refused, the menu again; the profiles made again")
elseif(PART STREQUAL "menu")
  file(REMOVE ${tree}/Scp/MainPage.scp)
  file(READ ${INPUT} escape)
  string(REPLACE "keydown escape" "close" closing "${escape}")
  string(REGEX REPLACE "[0-9]+ keyup escape\n" "" closing "${closing}")
  file(WRITE ${STAGE}/close.input "${closing}")
  foreach(way escape close)
    set(frames ${STAGE}/frames-${way})
    ready_run(0 ${frames})
    if(way STREQUAL "close")
      set(INPUT ${STAGE}/close.input)
    endif()
    play_headless(out log MORVANE_FRAMES=200)
    expect_lines_in_order("${log}" "${way}: " "Erreur\\( CGame \\\\ CreateMainPage \\) : Erreur cr[^ ]+ation MainPage"
        "Erreur\\( CCore \\\\ UpdateMenu \\) : Erreur le menu n'a pas de page active : Echap ou la fermeture de la fenetre quitte le jeu"
        "Exit : ")
    expect_errors_at_most("${log}" 4)
    # Escape (or the close button) at frame 80; the run would go on to 200 without it.
    expect_quit_before("${out}" 100 "${log}")
    message(STATUS "a menu without a page: ${way} ends the game")
  endforeach()
else()
  message(FATAL_ERROR "PART pictures, level or menu, not \"${PART}\"")
endif()
file(REMOVE_RECURSE ${STAGE})
