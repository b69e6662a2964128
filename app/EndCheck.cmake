# Plays the sample until its frame limit (or the menu's "Quit") ends the program,
# with screens still open over the game or after them, and checks that the end
# closes them cleanly: exit 0, no report of
# the sanitizers on the error stream, and the log's lines in their order.
#   MODE options-twice: "Play", the movie skipped, the hall, the gallery's trapdoor;
#              then, the labyrinth's arrival over, the key O twice. The options open
#              once: when the second press reaches the scripts before the options
#              take the keys, the second start of the same screen is refused with its
#              error line. The program ends with them open.
#   MODE crypte-quit: "Play", the movie skipped, the hall; the key C, the crypt; the tool
#              bar raised over it and its quit button pressed: the crypt ends and the
#              menu answers, its "Quit" ends the game.
#   MODE toolbar-escape: "Play", the movie skipped, the hall; the tool bar raised, sent
#              away and Escape in its movement: the menu answers, its "Quit" ends the
#              game.
#   MODE credits-keys: "Play", the movie skipped, the hall; Escape and the menu's
#              "Credits"; the keys J, O and C while the credits roll open nothing over
#              them (the level's keys wait for the level); Escape ends the credits in
#              the options, whose back button gives the menu; "Play", and in the hall
#              and the gallery the door and the trapdoor lead on; Escape and "Quit"
#              end the game.
#   MODE transition-keys: "Play", the movie skipped; the keys B, Escape, O, P, C, J,
#              F8 and F9 pressed while the hall comes (its loading screen and its
#              cross-fade) reach nothing, and the log says nothing of them; once the
#              hall is shown, J opens the journal, once. The frame limit ends the game.
# cmake -DPROGRAM=<morvane> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder>
#       -DINPUT=<input file> -DMODE=options-twice|credits-keys|crypte-quit|toolbar-escape|transition-keys
#       -P EndCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
stage_from_archive(frames)
set(lines_options-twice "sample: Play, the manor is loading" "sample: in the hall \\(visit 1\\)"
    "sample: down the gallery's trapdoor" "sample: the options" "sample: the options open" "Exit : ")
set(frames_options-twice 420)
set(lines_credits-keys "sample: in the hall \\(visit 1\\)" "sample: Credits" "sample: the options open"
    "sample: the options closed" "sample: Play, the manor is loading" "sample: the door to the gallery"
    "sample: down the gallery's trapdoor" "sample: Quit" "Exit : ")
set(frames_credits-keys 900)
set(lines_crypte-quit "sample: in the hall \\(visit 1\\)" "sample: the crypt's wall is shown"
    "sample: the tool bar.s quit ends the crypt first"
    "sample: the tool bar's quit, back to the menu" "sample: Quit" "Exit : ")
set(frames_crypte-quit 400)
set(lines_toolbar-escape "sample: in the hall \\(visit 1\\)" "sample: Escape, back to the menu" "sample: Quit"
    "Exit : ")
set(frames_toolbar-escape 400)
set(lines_transition-keys "sample: in the hall \\(visit 1\\)" "sample: the journal\n" "sample: the journal opens"
    "Exit : ")
set(frames_transition-keys 220)
play_headless(out log MORVANE_FRAMES=${frames_${MODE}} MORVANE_FRAME_MS=40)
expect_lines_in_order("${log}" "${MODE}: " ${lines_${MODE}})
if(MODE STREQUAL "crypte-quit" OR MODE STREQUAL "toolbar-escape")
  message(STATUS "${MODE}: the menu answered, the game ended from it")
  file(REMOVE_RECURSE ${STAGE})
  return()
endif()
if(MODE STREQUAL "transition-keys")
  if(log MATCHES "sample: (the puzzle box|Escape, back to the menu|the options|the serpent puzzle|the crypt puzzle)[^\n]*")
    message(FATAL_ERROR "${MODE}: a key pressed while the hall came reached the level: ${CMAKE_MATCH_0}\n${log}")
  endif()
  string(REGEX MATCHALL "sample: the journal\n" asked "${log}")
  list(LENGTH asked count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${MODE}: the journal was asked for ${count} times:\n${log}")
  endif()
  message(STATUS "${MODE}: the keys pressed while the hall came were dropped, the journal opened after")
  file(REMOVE_RECURSE ${STAGE})
  return()
endif()
if(MODE STREQUAL "credits-keys")
  if(log MATCHES "sample: the (journal|options|crypt puzzle)\n")
    message(FATAL_ERROR "${MODE}: a key of the level reached the scripts while the credits rolled:\n${log}")
  endif()
  message(STATUS "${MODE}: the keys waited for the level, the game ended from its menu")
  file(REMOVE_RECURSE ${STAGE})
  return()
endif()
string(REGEX MATCHALL "sample: the options open" opened "${log}")
list(LENGTH opened count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${MODE}: the options opened ${count} times:\n${log}")
endif()
string(REGEX MATCHALL "sample: the options\n" asked "${log}")
list(LENGTH asked count)
if(count GREATER 1)
  expect_lines_in_order("${log}" "${MODE}: " "sample: the options\n" "sample: the options\n"
      "Erreur\\( CCore \\\\ StartPuzzle \\) : Erreur module Menus deja en cours, demande ignoree !")
endif()
message(STATUS "${MODE}: the program ended cleanly with the options open (asked for ${count} times)")
file(REMOVE_RECURSE ${STAGE})
