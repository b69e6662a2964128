# Lays out a stage as an installed game: the program and config.ini in
# ${STAGE}/Game/Bin (the folder BIN), the sample's data in ${STAGE}/Datas, which
# is "..\..\Datas" from the program.
file(REMOVE_RECURSE ${STAGE})
set(BIN ${STAGE}/Game/Bin)
file(MAKE_DIRECTORY ${BIN})
file(COPY ${PROGRAM} ${CONFIG} DESTINATION ${BIN})
file(COPY ${DATA}/ DESTINATION ${STAGE}/Datas)
get_filename_component(name ${PROGRAM} NAME)
