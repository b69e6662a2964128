# Reads captured frames back for the end-to-end checks: a pixel (or a box's
# brightest pixel) of a frame against a few colours. The caller sets PNG_PROBE
# (the probe program) and frames (the folder of frame-NNNNN.png).

# The file of a captured frame: ${frames}/frame-NNNNN.png.
function(frame_file frame file)
  set(padded "0000${frame}")
  string(LENGTH "${padded}" digits)
  math(EXPR digits "${digits} - 5")
  string(SUBSTRING "${padded}" ${digits} 5 padded)
  set(${file} ${frames}/frame-${padded}.png PARENT_SCOPE)
endfunction()

# The colour of a point (or of a box's brightest pixel) of a captured frame:
# <seen> becomes "800 600 <red> <green> <blue>"; anything else ends the check.
function(frame_colour frame args seen)
  frame_file(${frame} file)
  execute_process(COMMAND ${PNG_PROBE} ${file} ${args} RESULT_VARIABLE prc OUTPUT_VARIABLE got)
  string(STRIP "${got}" got)
  if(NOT prc EQUAL 0 OR NOT got MATCHES "^800 600 ([0-9]+) ([0-9]+) ([0-9]+)$")
    message(FATAL_ERROR "frame ${frame}: unexpected picture: ${got}")
  endif()
  set(${seen} "${got}" PARENT_SCOPE)
endfunction()

# Whether two colours ("red green blue") are within 12 of each other in the given
# channels (1 red, 2 green, 3 blue): sets <result> in the caller.
function(colours_close first second channels result)
  string(REPLACE " " ";" first "${first}")
  string(REPLACE " " ";" second "${second}")
  set(close TRUE)
  foreach(channel IN LISTS channels)
    math(EXPR at "${channel} - 1")
    list(GET first ${at} a)
    list(GET second ${at} b)
    math(EXPR difference "${a} - ${b}")
    if(difference GREATER 12 OR difference LESS -12)
      set(close FALSE)
    endif()
  endforeach()
  set(${result} ${close} PARENT_SCOPE)
endfunction()

# Whether the pixel (or box) of a captured frame is within 12 of each channel of
# one of the colours: sets <matched> and <seen> in the caller.
function(probe_frame frame args colours matched seen)
  frame_colour(${frame} "${args}" got)
  string(REGEX MATCH "^800 600 ([0-9]+ [0-9]+ [0-9]+)$" colour_seen "${got}")
  set(colour_seen "${CMAKE_MATCH_1}")
  string(REPLACE "/" ";" colours "${colours}")
  set(found FALSE)
  foreach(colour IN LISTS colours)
    colours_close("${colour_seen}" "${colour}" "1;2;3" close)
    if(close)
      set(found TRUE)
    endif()
  endforeach()
  set(${matched} ${found} PARENT_SCOPE)
  set(${seen} "${got}" PARENT_SCOPE)
endfunction()

# A probe names one frame, or a range "first-last" of which one frame must match;
# each probe is "frame|x,y or box|colours". The first that fails ends the check.
function(check_pixels probes log)
  foreach(shown IN LISTS probes)
    string(REPLACE "|" ";" probe "${shown}")
    list(GET probe 0 frame)
    list(GET probe 1 where)
    list(GET probe 2 colours)
    string(REPLACE "," ";" coordinates "${where}")
    list(LENGTH coordinates count)
    if(count EQUAL 2)
      set(what "the colour at ${where}")
      set(args ${coordinates})
    else()
      set(what "the brightest colour in ${where}")
      set(args ${where})
    endif()
    if(frame MATCHES "^([0-9]+)-([0-9]+)$")
      set(first ${CMAKE_MATCH_1})
      set(last ${CMAKE_MATCH_2})
    else()
      set(first ${frame})
      set(last ${frame})
    endif()
    set(matched FALSE)
    set(seen_all "")
    foreach(one RANGE ${first} ${last})
      probe_frame(${one} "${args}" "${colours}" matched seen)
      list(APPEND seen_all "${one}: ${seen}")
      if(matched)
        break()
      endif()
    endforeach()
    if(NOT matched)
      string(REPLACE ";" ", " seen_all "${seen_all}")
      message(FATAL_ERROR "frame ${frame}: ${what} is ${seen_all}, not ${colours}\n${log}")
    endif()
  endforeach()
endfunction()

# Ends the check unless the pixel (or box's brightest pixel) of a captured frame
# is within 12 of <expected> ("red green blue") in the given channels (1 red,
# 2 green, 3 blue; the others may differ, as between a sprite's frames); <what>
# names the place in the message.
function(expect_channels frame where expected channels what)
  string(REPLACE "," ";" coordinates "${where}")
  list(LENGTH coordinates count)
  if(count EQUAL 2)
    set(args ${coordinates})
  else()
    set(args ${where})
  endif()
  frame_colour(${frame} "${args}" got)
  string(REGEX MATCH "^800 600 ([0-9]+ [0-9]+ [0-9]+)$" colour "${got}")
  colours_close("${CMAKE_MATCH_1}" "${expected}" "${channels}" close)
  if(NOT close)
    message(FATAL_ERROR "frame ${frame}: ${what} is ${got}, not ${expected} (channels ${channels})")
  endif()
endfunction()

# A face's box "x0,y0,x1,y1" (corners included): sets x0, y0, x1, y1 in the
# caller, the middle mx, my, and the rows and columns a pixel outside it: left,
# right, above, below.
function(face_box box)
  string(REPLACE "," ";" box "${box}")
  list(GET box 0 x0)
  list(GET box 1 y0)
  list(GET box 2 x1)
  list(GET box 3 y1)
  math(EXPR mx "(${x0} + ${x1}) / 2")
  math(EXPR my "(${y0} + ${y1}) / 2")
  math(EXPR left "${x0} - 1")
  math(EXPR right "${x1} + 1")
  math(EXPR above "${y0} - 1")
  math(EXPR below "${y1} + 1")
  foreach(name x0 y0 x1 y1 mx my left right above below)
    set(${name} ${${name}} PARENT_SCOPE)
  endforeach()
endfunction()

# Ends the check unless two captured frames differ in at most <most> cells of 4 x 4
# pixels (each by more than 24) over the whole screen (PNG_COMPARE reads them);
# <what> heads the message.
function(expect_frames_alike first second most what)
  frame_file(${first} first_file)
  frame_file(${second} second_file)
  execute_process(COMMAND ${PNG_COMPARE} ${first_file} ${second_file} 0,0,799,599 24 4 OUTPUT_VARIABLE figures)
  if(NOT figures MATCHES "^[0-9.]+ [0-9]+ ([0-9]+) " OR CMAKE_MATCH_1 GREATER ${most})
    message(FATAL_ERROR "${what}: ${figures}")
  endif()
endfunction()
