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
