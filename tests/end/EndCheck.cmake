# The program ended (by its frame limit or the menu's "Quit") with screens open
# over the game or after them: exit 0, no sanitizer report, the log's lines in
# order. MODE options-twice: the options opened twice over the labyrinth;
# crypte-quit: the crypt left by its background with J pressed in that frame
# (dropped, said) and 55 frames later (the journal), then the tool bar's quit
# while the crypt runs, its way out drawn wherever it acts; toolbar-escape: Escape
# while the tool bar slides away; credits-keys: the level's keys while the credits roll;
# transition-keys: the level's keys during the opening movie and while the hall
# comes, dropped and said; way-back: the options' back button and the save list's
# "Save" double-clicked over the hall's door, the second click not reaching it;
# Escape and "Resume" back from the menu; Escape out of the crypt, the serpent and
# the puzzle box; gestures: the options' back button triple-clicked, Escape pressed
# twice at once over the crypt, the save list's "Save" held 600 ms then clicked
# again, none of it reaching the hall; screens-back: menu buttons pressed for three
# frames (the credits roll on), the hall's cross-fade cut by a display rebuild (not
# black, no visit again), Escape out of the load screen, the documentation, the
# options, the journal, the save list (to the menu, as its "Retour") and the niche;
# visits: display rebuilds in the gallery and the study (no visit), "Play" over the
# game in progress (a new game: its visits, journal and key from the chapter's
# start), a save in the new game's study (its line names the study, its records
# the new game's visits).
# load-visits: a save in the hall loaded three times from the menu over the game:
# the hall entered again each time, never a visit.
# save-list-edges: the save list's "Retour" and "Save" clicked a pixel outside each
# drawn edge of their faces (nothing happens) and just inside their corners (each
# acts), the faces' edges read from a captured frame.
# options-edges: the options' back button (a sprite item) clicked a pixel outside
# each drawn edge of its face (nothing happens) and just inside two corners (each
# closes the options), its edges read from a captured frame.
# gallery-escape: Escape over the gallery closes its picture, then its movie as it
# plays, then leaves the gallery for the menu as its exit does; the level's keys
# on the menu, over the gallery and over the documentation, with no game: each said.
# print-keys: F8 and F9 over the options, the journal, the crypt, the serpent and the
# puzzle box, and in the hall: each said with the screen or the level it went to.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder>
#       -DINPUT=<input file>
#       -DMODE=options-twice|credits-keys|crypte-quit|toolbar-escape|transition-keys|way-back|gestures|screens-back|
#            visits|load-visits|save-list-edges|options-edges|gallery-escape|print-keys
#       -P EndCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
stage_from_archive(frames)
# The check passed: what it saw, the stage removed, the script ended (a macro, so
# that its return ends the script).
macro(passed text)
  message(STATUS "${MODE}: ${text}")
  file(REMOVE_RECURSE ${STAGE})
  return()
endmacro()
# A line the session must not have left in the log (what it would mean, then the line).
function(expect_not_said log pattern what)
  if(log MATCHES "${pattern}")
    message(FATAL_ERROR "${MODE}: ${what}: ${CMAKE_MATCH_0}\n${log}")
  endif()
endfunction()
set(lines_options-twice "sample: Play, the manor is loading" "sample: in the hall \\(visit 1\\)"
    "sample: down the gallery's trapdoor" "sample: the options" "sample: the options open" "Exit : ")
set(frames_options-twice 420)
set(lines_credits-keys "sample: in the hall \\(visit 1\\)" "sample: Credits" "sample: the options open"
    "sample: the options closed" "sample: Play, the manor is loading" "sample: the door to the gallery"
    "sample: down the gallery's trapdoor" "sample: Quit" "Exit : ")
set(frames_credits-keys 900)
# The key J pressed in the frame of the click that leaves the crypt is dropped,
# said before the crypt is left; pressed once the hall is shown, it opens the journal.
set(lines_crypte-quit "sample: in the hall \\(visit 1\\)" "sample: the crypt's wall is shown"
    "Clavier : touche j non transmise au niveau \\(module Crypte en cours\\)" "sample: the crypt left"
    "sample: the journal\n" "sample: the journal opens" "sample: journal closed"
    "sample: the crypt's wall is shown" "sample: the tool bar.s quit ends the crypt first"
    "sample: the tool bar's quit, back to the menu" "sample: Quit" "Exit : ")
set(frames_crypte-quit 400)
set(lines_toolbar-escape "sample: in the hall \\(visit 1\\)" "sample: Escape, back to the menu" "sample: Quit"
    "Exit : ")
set(frames_toolbar-escape 400)
# Each key dropped during the opening movie or while the hall cross-fades in is
# said with its reason.
set(lines_transition-keys "sample: Play, the manor is loading"
    "Clavier : touche j non transmise au niveau \\(film en cours\\)" "sample: in the hall \\(visit 1\\)"
    "Clavier : touche c non transmise au niveau \\(transition en cours\\)"
    "Clavier : touche j non transmise au niveau \\(transition en cours\\)"
    "sample: the journal\n" "sample: the journal opens" "Exit : ")
set(frames_transition-keys 220)
# The second click of each double click is said, and the door never opens.
set(double_click "Souris : clic 2 d'un geste non transmis \\(ecran Menus ferme\\)")
set(lines_way-back "sample: in the hall \\(visit 1\\)" "sample: the options closed" "${double_click}"
    "sample: Escape, back to the menu" "Clavier : touche escape transmise a l'ecran \\(page Main\\)"
    "sample: Escape in the menu" "sample: back to the game" "sample: Escape, back to the menu"
    "sample: back to the game" "sample: the crypt's wall is shown"
    "Clavier : touche escape transmise a l'ecran \\(module Crypte\\)" "sample: Escape leaves the crypt"
    "sample: the serpent's board is set" "sample: Escape leaves the serpent puzzle" "sample: the puzzle box is shown"
    "sample: Escape leaves the puzzle box" "sample: Escape, back to the menu" "sample: Save, the save list"
    "sample: saved in slot 1" "${double_click}" "sample: Escape, back to the menu" "sample: Quit" "Exit : ")
set(frames_way-back 900)
# Every click after the one that closed a screen is said, and so is Escape pressed
# again at once over the crypt's way out.
set(lines_gestures "sample: in the hall \\(visit 1\\)" "sample: the options closed" "${double_click}"
    "Souris : clic 3 d'un geste non transmis \\(ecran Menus ferme\\)" "sample: the crypt's wall is shown"
    "Clavier : touche escape transmise a l'ecran \\(module Crypte\\)" "sample: Escape leaves the crypt"
    "Clavier : touche escape non transmise, du geste qui a ferme l'ecran Crypte" "sample: Escape, back to the menu"
    "sample: Save, the save list" "sample: saved in slot 1" "${double_click}" "sample: Escape, back to the menu"
    "sample: Quit" "Exit : ")
set(frames_gestures 720)
# Each way back said as the screen's script takes Escape.
set(lines_screens-back "sample: Credits" "input: the credits roll on"
    "sample: the options open" "sample: the options closed" "sample: Load, the saved games"
    "Clavier : touche escape transmise a l'ecran \\(module LoadScreen\\)" "sample: Escape, the load screen's way back"
    "sample: the load screen closed" "sample: Documentation"
    "Clavier : touche escape transmise a l'ecran \\(module BaseDoc\\)" "sample: Escape, the documentation's way back"
    "sample: documentation closed" "sample: Play, the manor is loading" "sample: in the hall \\(visit 1\\)"
    "sample: the options open" "Clavier : touche escape transmise a l'ecran \\(module Menus\\)"
    "sample: Escape, the menu's way back" "sample: the options closed" "sample: the journal opens"
    "Clavier : touche escape transmise a l'ecran \\(module Journal\\)" "sample: Escape, the journal's way back"
    "sample: journal closed" "sample: Escape, back to the menu" "sample: Save, the save list"
    "sample: Escape, the menu's way back" "sample: the save list closed, back to the menu" "sample: Save, the save list"
    "sample: the save list closed, back to the menu" "sample: back to the game" "sample: the door to the gallery"
    "sample: in the gallery \\(visit 1\\)" "sample: the niche, seen close" "sample: in the niche"
    "Clavier : touche escape transmise a l'ecran \\(module MemphisNiche\\)" "sample: Escape leaves the niche"
    "sample: Escape, back to the menu" "sample: Quit" "Exit : ")
set(frames_screens-back 1660)
# The hall's cross-fade (frames 480 to 530) after the display rebuild of frame 500.
set(fade_frames_screens-back 502 505 510)
# A rebuild is no visit in any scene (the scene is neither left nor entered, its
# script says nothing); the new game counts from the chapter's start: the hall's and
# the gallery's first visits again, the gallery news again, the key on the gallery's
# floor.
set(lines_visits "sample: Play, the manor is loading" "sample: in the hall \\(visit 1\\)"
    "sample: in the gallery \\(visit 1\\)" "sample: the gallery is news in the journal"
    "sample: the bronze key is in the inventory"
    "sample: the door to the study" "sample: in the study \\(visit 1\\)"
    "sample: back to the gallery" "sample: in the gallery \\(visit 2\\)" "sample: the key is no longer on the gallery's floor"
    "sample: Escape, back to the menu" "sample: Play, the manor is loading" "sample: in the hall \\(visit 1\\)"
    "sample: the door to the gallery \\(hall visit 1\\)" "sample: in the gallery \\(visit 1\\)"
    "sample: the gallery is news in the journal" "sample: the door to the study" "sample: in the study \\(visit 1\\)"
    "sample: Escape, back to the menu" "sample: Save, the save list" "sample: saved in slot 1"
    "sample: Escape, back to the menu" "sample: Quit" "Exit : ")
set(frames_visits 1000)
# Three loads of a save made in the hall: each enters the hall again, none a visit.
set(by_load "sample: loaded slot 1 \\(Manor, Warp_1\\)\nsample: the hall entered by a load, no visit")
set(lines_load-visits "sample: in the hall \\(visit 1\\)" "sample: saved in slot 1" "${by_load}" "${by_load}"
    "${by_load}" "sample: Quit" "Exit : ")
set(frames_load-visits 1100)
# Each button acts from each of its two corners clicked, at once, and never from a
# pixel outside its face: each click's note is followed by what it did, and the
# clicks outside by nothing.
set(list_closed "sample: the save list closed, back to the menu")
set(lines_save-list-edges "sample: in the hall \\(visit 1\\)"
    "sample: the save list opens\ninput: outside Retour \\(frame 380[^\n]*\ninput: Retour, bottom left corner \\(frame 420[^\n]*\n${list_closed}\n"
    "sample: the save list opens\ninput: Retour, top right corner \\(frame 610[^\n]*\n${list_closed}\n"
    "sample: the save list opens\ninput: outside Save \\(frame 800[^\n]*\ninput: Save, bottom left corner \\(frame 840[^\n]*\nsample: saved in slot 1\n"
    "sample: the save list opens\ninput: Save, top right corner \\(frame 1050[^\n]*\nsample: saved in slot 2\n"
    "sample: Quit" "Exit : ")
set(frames_save-list-edges 1200)
set(options_closed "sample: the options closed")
set(lines_options-edges "sample: in the hall \\(visit 1\\)"
    "sample: the options open\ninput: outside Back \\(frame 320[^\n]*\ninput: Back, bottom left corner \\(frame 360[^\n]*\n${options_closed}\n"
    "sample: the options open\ninput: Back, top right corner \\(frame 550[^\n]*\n${options_closed}\n"
    "sample: Quit" "Exit : ")
set(frames_options-edges 640)
# The drawn edges of the buttons a session clicks around, one row each:
# "<frame>|<x0>,<y0>,<x1>,<y1>|<around>", the face drawn from x0,y0 to x1,y1 (both
# included) over the colour <around> in that frame. The pixel a step outside the
# middle of each edge shows <around>; the face's corners (but the bottom right one,
# where the pointer rests) do not: the edges clicked are the drawn ones.
set(edges_options-edges "310|380,158,419,181|72 80 99")
set(gallery_escape "Clavier : touche escape transmise a l'ecran \\(module MediaViewer\\)")
set(medium_closed "Galerie : touche escape, le media ouvert se ferme")
# The level's keys with no game, each said with what held it.
function(keys_held_by held variable)
  set(said "")
  foreach(key o p c j b)
    list(APPEND said "Clavier : touche ${key} non transmise \\(${held}\\)")
  endforeach()
  set(${variable} ${said} PARENT_SCOPE)
endfunction()
keys_held_by("menu affiche" on_menu)
keys_held_by("module MediaViewer en cours" over_gallery)
keys_held_by("module BaseDoc en cours" over_docs)
set(lines_gallery-escape ${on_menu} "sample: the gallery opens" ${over_gallery} "${gallery_escape}" "${medium_closed}"
    "${gallery_escape}" "${medium_closed}" "${gallery_escape}" "Galerie : touche escape, la galerie se ferme par sa sortie"
    "sample: the gallery closed" "sample: Documentation" ${over_docs} "sample: documentation closed" "sample: Quit"
    "Exit : ")
set(frames_gallery-escape 300)
# F8 and F9 over each screen that does not print, and in the hall: each said with
# where it went, and nothing printed.
set(told "Clavier : touche f8 transmise a l'ecran \\(module [A-Za-z]+\\)" "Clavier : touche f9 transmise a l'ecran \\(module [A-Za-z]+\\)")
set(lines_print-keys "sample: in the hall \\(visit 1\\)" "sample: the options open" "${told}" "sample: the options closed"
    "sample: the journal opens" "${told}" "sample: journal closed" "sample: the crypt's wall is shown" "${told}"
    "sample: Escape leaves the crypt" "sample: the serpent's board is set" "${told}"
    "sample: Escape leaves the serpent puzzle" "sample: the puzzle box is shown" "${told}"
    "sample: Escape leaves the puzzle box" "Clavier : touche f8 transmise au niveau"
    "Clavier : touche f9 transmise au niveau" "sample: Quit" "Exit : ")
set(frames_print-keys 900)
play_headless(out log MORVANE_FRAMES=${frames_${MODE}} MORVANE_FRAME_MS=40)
expect_lines_in_order("${log}" "${MODE}: " ${lines_${MODE}})
if(MODE STREQUAL "crypte-quit")
  expect_said_times("${log}" "sample: the journal\n" 1 "${MODE}: the journal asked for ")
  # The crypt's way out (left of x 40, right of x 760, above y 30) is drawn wherever
  # it acts over the picture, down to the tool bar's place (frame 146, before the
  # click that leaves): its dark band at the edges and corners, the wall beside it.
  include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
  set(band "24 20 16")
  set(probes "")
  foreach(point 0,0 39,0 39,60 20,100 39,440 0,479 760,0 760,60 799,100 760,440 799,479 40,0 400,29 759,29)
    list(APPEND probes "146|${point}|${band}")
  endforeach()
  check_pixels("${probes}" "${log}")
  foreach(point 40,60 759,60 400,30 40,440 759,440)
    string(REPLACE "," ";" at "${point}")
    probe_frame(146 "${at}" "${band}" dark seen)
    if(dark)
      message(FATAL_ERROR "${MODE}: frame 146: the way out drawn at ${point}, where the wall takes no press: ${seen}")
    endif()
  endforeach()
endif()
if(MODE STREQUAL "crypte-quit" OR MODE STREQUAL "toolbar-escape")
  passed("the menu answered, the game ended from it")
endif()
if(MODE STREQUAL "transition-keys")
  expect_not_said("${log}" "sample: (the puzzle box|Escape, back to the menu|the options|the serpent puzzle|the crypt puzzle)[^\n]*"
                  "a key pressed while the hall came reached the level")
  expect_said_times("${log}" "sample: the journal\n" 1 "${MODE}: the journal asked for ")
  passed("the keys pressed while the hall came were dropped, the journal opened after")
endif()
if(MODE STREQUAL "way-back")
  expect_not_said("${log}" "sample: the door to the gallery[^\n]*" "a double click's second click reached the hall's door")
  expect_not_said("${log}" "Erreur[^\n]*" "an error line in the log")
  expect_said_times("${log}" "sample: saved in slot" 1 "${MODE}: saved ")
  # The menu over the hall: "Resume" at its place, above "Save".
  include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
  probe_frame(398 "284;170" "231 181 49" resume seen)
  if(NOT resume)
    message(FATAL_ERROR "${MODE}: frame 398: no \"Resume\" button at 284,170: ${seen}")
  endif()
  passed("double clicks acted once, Escape and \"Resume\" went back, the game ended from the menu")
endif()
if(MODE STREQUAL "gestures")
  expect_not_said("${log}" "sample: the door to the gallery[^\n]*" "a click of a gesture that closed a screen reached the hall's door")
  expect_not_said("${log}" "Erreur[^\n]*" "an error line in the log")
  expect_said_times("${log}" "sample: saved in slot" 1 "${MODE}: saved ")
  expect_said_times("${log}" "sample: Escape, back to the menu" 2 "${MODE}: the menu asked for by Escape ")
  passed("the gestures that closed a screen acted on it alone")
endif()
if(MODE STREQUAL "screens-back")
  expect_not_said("${log}" "Erreur[^\n]*" "an error line in the log")
  expect_not_said("${log}" "sample: in the hall \\(visit 2\\)" "the display rebuild taken for a visit")
  expect_not_said("${log}" "sample: saved in slot[^\n]*" "the save list saved without its button")
  # The hall's cross-fade after the display rebuild: the hall's wall coming in, not black.
  include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
  foreach(frame ${fade_frames_screens-back})
    frame_colour(${frame} "400;300" seen)
    if(seen MATCHES "^800 600 ([0-9]+) ([0-9]+) ([0-9]+)$" AND CMAKE_MATCH_1 LESS 24 AND CMAKE_MATCH_2 LESS 24
       AND CMAKE_MATCH_3 LESS 24)
      message(FATAL_ERROR "${MODE}: frame ${frame}: the cross-fade cut by the display rebuild shows black: ${seen}")
    endif()
  endforeach()
  passed("the credits rolled on, Escape went back one step from every screen, the fade went on")
endif()
if(MODE STREQUAL "visits")
  expect_not_said("${log}" "Erreur[^\n]*" "an error line in the log")
  expect_not_said("${log}" "sample: in the (gallery|study) \\(visit 3\\)" "a display rebuild taken for a visit")
  expect_said_times("${log}" "sample: the gallery is news in the journal" 2 "${MODE}: the gallery news ")
  expect_not_said("${log}" "Play, the manor is loading.*Play, the manor is loading.*the key is no longer[^\n]*"
                  "the new game's gallery without the key on its floor")
  # The new game's save: its line names the study, where it was made (after "SAV",
  # the version and the count, the description's length, 23, and its bytes); its
  # records (type 1, the name's length and name, a 32-bit float) count the new
  # game's one visit of the hall and of the gallery.
  set(save ${STAGE}/Users/Profile1/Save.001)
  if(NOT EXISTS ${save})
    message(FATAL_ERROR "${MODE}: the new game wrote no save into slot 1\n${log}")
  endif()
  file(READ ${save} bytes HEX)
  string(HEX "Bureau 01/01/2000 00:" description)
  if(NOT bytes MATCHES "^53415601........17000000${description}")
    string(SUBSTRING "${bytes}" 0 100 head)
    message(FATAL_ERROR "${MODE}: the save made in the study is not named after it: ${head}")
  endif()
  foreach(record nHallVisits:0b nGalleryVisits:0e)
    string(REPLACE ":" ";" record ${record})
    list(GET record 0 name)
    list(GET record 1 length)
    string(HEX "${name}" hex)
    if(NOT bytes MATCHES "01${length}000000${hex}([0-9a-f]+)")
      message(FATAL_ERROR "${MODE}: the new game's save holds no record ${name}")
    endif()
    string(SUBSTRING "${CMAKE_MATCH_1}" 0 8 value)
    if(NOT value STREQUAL "0000803f")
      message(FATAL_ERROR "${MODE}: the new game's save counts ${name} as ${value} (a float), not 1")
    endif()
  endforeach()
  passed("rebuilds were no visits, the new game started from the chapter's values and saved them")
endif()
if(MODE STREQUAL "load-visits")
  expect_not_said("${log}" "Erreur[^\n]*" "an error line in the log")
  expect_not_said("${log}" "sample: in the hall \\(visit [^1][^\n]*" "a load taken for a visit of the hall")
  expect_said_times("${log}" "sample: the hall entered by a load" 3 "${MODE}: the hall entered by a load ")
  passed("three loads of the hall's save entered it again, none a visit")
endif()
if(MODE STREQUAL "save-list-edges")
  expect_not_said("${log}" "Erreur[^\n]*" "an error line in the log")
  expect_not_said("${log}" "sample: the door to the gallery[^\n]*" "a click on the save list reached the hall's door")
  expect_said_times("${log}" "${list_closed}" 2 "${MODE}: \"Retour\" acted ")
  expect_said_times("${log}" "sample: saved in slot" 2 "${MODE}: \"Save\" acted ")
  # The list slid in, the pointer away (frame 370): the points clicked inside are on
  # the faces' gold, those clicked outside on the black around them.
  include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
  set(gold "231 181 49")
  set(probes "")
  foreach(point 440,359 487,328 431,299 478,268)
    list(APPEND probes "370|${point}|${gold}")
  endforeach()
  foreach(point 455,327 455,360 439,344 490,344 455,267 455,300 430,284 479,284)
    list(APPEND probes "370|${point}|0 0 0")
  endforeach()
  check_pixels("${probes}" "${log}")
  passed("the save list's buttons acted from just inside their faces, never from just outside")
endif()
if(MODE STREQUAL "options-edges")
  expect_not_said("${log}" "Erreur[^\n]*" "an error line in the log")
  expect_not_said("${log}" "sample: the door to the gallery[^\n]*" "a click on the options reached the hall's door")
  expect_said_times("${log}" "${options_closed}" 2 "${MODE}: the back button acted ")
  include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
  foreach(row IN LISTS edges_${MODE})
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 frame)
    list(GET row 1 box)
    list(GET row 2 around)
    face_box("${box}")
    check_pixels("${frame}|${left},${my}|${around};${frame}|${right},${my}|${around};${frame}|${mx},${above}|${around};${frame}|${mx},${below}|${around}"
                 "${log}")
    foreach(corner ${x0},${y0} ${x1},${y0} ${x0},${y1})
      string(REPLACE "," ";" point "${corner}")
      probe_frame(${frame} "${point}" "${around}" blank seen)
      if(blank)
        message(FATAL_ERROR "${MODE}: frame ${frame}: no face drawn at its corner ${corner}: ${seen}\n${log}")
      endif()
    endforeach()
  endforeach()
  passed("the options' back button acted from just inside its face, never from just outside")
endif()
if(MODE STREQUAL "gallery-escape")
  expect_not_said("${log}" "Erreur[^\n]*" "an error line in the log")
  # The exit's red face shows over the thumbnails only: gone while the picture is
  # open (frame 75), back once Escape closed it; the movie's field (frame 105), then
  # the exit again once Escape closed the movie.
  include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
  set(exit_red "231 49 49")
  check_pixels("75|400,560|0 0 0;90|400,560|${exit_red};105|400,300|20 110 96/60 170 150;120|400,560|${exit_red}"
               "${log}")
  passed("Escape closed the picture, the movie, then the gallery")
endif()
if(MODE STREQUAL "print-keys")
  expect_not_said("${log}" "sample: printed[^\n]*|Erreur[^\n]*" "a print key did more than it should")
  expect_said_times("${log}" "touche f[89] transmise a l'ecran \\(module (Menus|Journal|Crypte|Serpent|Coffret)\\)" 10
                    "${MODE}: the print keys told to the five screens ")
  passed("F8 and F9 said over the options, the journal, the crypt, the serpent, the puzzle box and in the hall")
endif()
if(MODE STREQUAL "credits-keys")
  expect_not_said("${log}" "sample: the (journal|options|crypt puzzle)\n"
                  "a key of the level reached the scripts while the credits rolled")
  passed("the keys waited for the level, the game ended from its menu")
endif()
expect_said_times("${log}" "sample: the options open" 1 "${MODE}: the options opened ")
string(REGEX MATCHALL "sample: the options\n" asked "${log}")
list(LENGTH asked count)
if(count GREATER 1)
  expect_lines_in_order("${log}" "${MODE}: " "sample: the options\n" "sample: the options\n"
      "Erreur\\( CCore \\\\ StartPuzzle \\) : Erreur module Menus deja en cours, demande ignoree !")
endif()
message(STATUS "${MODE}: the program ended cleanly with the options open (asked for ${count} times)")
file(REMOVE_RECURSE ${STAGE})
