# Plays the sample into the gallery's niche (the zoom puzzle "MemphisNiche") and
# checks that the close-up opens over the gallery, that a click on its scorpion
# reaches the puzzle's script, which hides it (the scorpion's place differs
# between a frame before the click and one after), that a click on its crack
# then gives up the scarab hidden there (news for the journal) and ends it, that
# the journal opened in the gallery shows that news on its page (its second
# line, in the gallery's red light), and that the program ends cleanly at its
# frame limit.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DCONFIG=<config.ini> -DDATA=<sample data>
#       -DSTAGE=<folder> -DINPUT=<input file> -P NicheCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
set(frames ${STAGE}/frames)
file(MAKE_DIRECTORY ${frames})
play_headless(out log MORVANE_FRAMES=640)
expect_log_lines("${log}" "sample: in the gallery \\(visit 1\\);sample: the niche, seen close;sample: in the niche;sample: the scorpion runs away;sample: the crack gives up a scarab of lapis;sample: the scarab is news in the journal;sample: out of the niche;sample: the niche closed after [0-9]+ frames;sample: the journal opens;sample: journal closed")
# The scorpion's body right of the cursor, before its click (frame 428) and after (frame 468).
foreach(frame 428 468)
  frame_colour(${frame} 460,318,476,330 seen_${frame})
endforeach()
if(seen_428 STREQUAL seen_468)
  message(FATAL_ERROR "the scorpion did not go: ${seen_428} in both frames")
endif()
check_pixels("575-605|60,240,170,252|255 210 210" "${log}")
file(REMOVE_RECURSE ${STAGE})
