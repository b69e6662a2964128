# The gallery's niche seen close (the zoom puzzle "MemphisNiche"): opened over
# the gallery, its scorpion hidden and its scarab given up by clicks, the news
# on the journal's page, the program ended cleanly at its frame limit.
# How the checks run, and the list of them: docs/testing.md.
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
