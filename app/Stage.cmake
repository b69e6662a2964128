# Lays out a stage as an installed game: the program and config.ini in
# ${STAGE}/Game/Bin (the folder BIN), the sample's data in ${STAGE}/Datas, which
# is "..\..\Datas" from the program. As an installer does, it writes the data
# folder's full path into config.ini's PATH.
file(REMOVE_RECURSE ${STAGE})
set(BIN ${STAGE}/Game/Bin)
file(MAKE_DIRECTORY ${BIN})
file(COPY ${PROGRAM} ${CONFIG} DESTINATION ${BIN})
file(COPY ${DATA}/ DESTINATION ${STAGE}/Datas)
get_filename_component(name ${PROGRAM} NAME)
get_filename_component(config_name ${CONFIG} NAME)
file(READ ${BIN}/${config_name} staged_config)
string(REGEX REPLACE "\nPATH=[^\r\n]*" "\nPATH=${STAGE}/Datas/" staged_config "${staged_config}")
file(WRITE ${BIN}/${config_name} "${staged_config}")

# The first error line of a run's log; empty when there is none.
function(first_error_line log result)
  string(REGEX MATCH "Erreur[^\n]*" line "${log}")
  set(${result} "${line}" PARENT_SCOPE)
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

# Whether the pixel (or box) of a captured frame (frame-NNNNN.png in the caller's
# folder ${frames}, read with ${PNG_PROBE}) is within 12 of each channel of one of
# the colours (alternatives joined by "/"): sets <matched> and <seen>
# ("800 600 red green blue") in the caller.
function(probe_frame frame args colours matched seen)
  set(file "0000${frame}")
  string(LENGTH "${file}" digits)
  math(EXPR digits "${digits} - 5")
  string(SUBSTRING "${file}" ${digits} 5 file)
  execute_process(COMMAND ${PNG_PROBE} ${frames}/frame-${file}.png ${args} RESULT_VARIABLE prc OUTPUT_VARIABLE got)
  string(STRIP "${got}" got)
  if(NOT prc EQUAL 0 OR NOT got MATCHES "^800 600 ([0-9]+ [0-9]+ [0-9]+)$")
    message(FATAL_ERROR "frame ${frame}: unexpected picture: ${got}")
  endif()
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

# Whether the log holds the lines (patterns), each after the one before it; a
# fatal error, headed by <what>, names the first one it lacks.
function(expect_lines_in_order log what)
  set(rest "${log}")
  foreach(line IN LISTS ARGN)
    string(REGEX MATCH "${line}.*" after "${rest}")
    if(after STREQUAL "")
      message(FATAL_ERROR "${what}the log lacks \"${line}\" (or has it out of order):\n${log}")
    endif()
    string(SUBSTRING "${after}" 1 -1 rest)
  endforeach()
endfunction()
