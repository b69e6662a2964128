# A game of its own whose scripts change the type of values they registered for
# saving (tests/end/games/types/: each file follows the sample's script of its name
# in the stage), played from INPUT in one run:
# - a display rebuild gives every value back exactly, its type too: "cinq" in a
#   number name, 7 in a text name, nil, and 16777217 (beyond a float) are told the
#   same before and after it;
# - the game's save (slot 1, made with those values) loads after a new game
#   ("Play"), whose root script registers the names again holding what the last
#   game left: its values come back as the save's format holds them, a text of 300
#   bytes whole;
# - every save of a game started by "Play" (slot 1 after the profile's, slot 2 over
#   a game, slot 3 over a loaded game) holds the chapter, nChapitre, as the number 1;
# - the only error lines are the save manager's, once a name: the values a save
#   writes changed (the four) and the names registered again holding another type
#   (the text and the number changed).
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder> -DINPUT=<input>
#       -DGAME=<the game's scripts> -P ValuesCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
set(frames "")
stage_from_tree()
foreach(script Global Interface LoadScreenInterface)
  file(READ ${GAME}/${script}.scp own)
  file(APPEND ${STAGE}/Datas/CMN/CMN/Scp/${script}.scp "${own}")
endforeach()

play_headless(out log MORVANE_FRAMES=1400 MORVANE_FRAME_MS=40)
expect_quit_before("${out}" 1400 "${log}")

set(text "")
foreach(i RANGE 1 30)
  math(EXPR padded "1000000000 + ${i}")
  string(SUBSTRING "${padded}" 1 9 padded)
  string(APPEND text "x${padded}")
endforeach()
# What the save wrote of them, as its format holds them (said once a name).
set(written "nCinq number 0, sSept string 7, nRien number 0, nGrand number 16777216")
set(changed "nCinq string cinq, sSept number 7, nRien nil nil, nGrand number 16777217, sLong 300 ${text}")
expect_lines_in_order("${log}" "" "sample: Play, the manor is loading" "sample: in the hall \\(visit 1\\)"
    "types: the menu: ${changed}\n" "sample: Escape in the menu" "types: the menu: ${changed}\n"
    "sample: Save, the save list" "sample: saved in slot 1" "sample: Play, the manor is loading"
    "sample: in the hall \\(visit 1\\)" "sample: saved in slot 2" "sample: Load, the saved games"
    "sample: loaded slot 1 \\(Manor, Warp_1\\)" "types: the load: ${written}, sLong 300 ${text}\n"
    "sample: Play, the manor is loading" "sample: in the hall \\(visit 1\\)" "sample: saved in slot 3" "sample: Quit"
    "Exit : ")
# No value told changed by the rebuild: every telling before the first save alike.
string(FIND "${log}" "sample: Save, the save list" first_save)
string(SUBSTRING "${log}" 0 ${first_save} before_save)
string(REGEX MATCHALL "types: [^\n]*" told "${before_save}")
list(REMOVE_DUPLICATES told)
list(LENGTH told count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "the values told before and after the rebuild differ: ${told}\n${log}")
endif()

set(allowed "Erreur\\( CSaveManager \\\\ Save \\) : la valeur de (nCinq|sSept|nRien|nGrand) ne tient pas"
    "Erreur\\( CSaveManager \\\\ AddVariable \\) : (nCinq|sSept) est enregistr")
string(REGEX MATCHALL "Erreur[^\n]*" errors "${log}")
list(LENGTH errors count)
if(NOT count EQUAL 6)
  message(FATAL_ERROR "${count} error lines, not the 6 of the changed values and names:\n${errors}\n${log}")
endif()
foreach(error IN LISTS errors)
  list(JOIN allowed "|" either)
  if(NOT error MATCHES "^(${either})")
    message(FATAL_ERROR "an error line other than the save manager's: ${error}\n${log}")
  endif()
endforeach()

# The chapter in every save of a game started by "Play": a number record (1), its
# name's length (9) and name, the float 1.
string(HEX "nChapitre" chapter)
foreach(slot 1 2 3)
  file(READ ${STAGE}/Users/Profile1/Save.00${slot} bytes HEX)
  if(NOT bytes MATCHES "0109000000${chapter}0000803f")
    message(FATAL_ERROR "save ${slot}, of a game started by Play, holds no chapter 1 (nChapitre)")
  endif()
endforeach()
file(REMOVE_RECURSE ${STAGE})
