# Called by vesk_add_rap in script mode: SEVENZIP, NAME, SOURCE, STAGE, OUTPUT.
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}/resource")
file(COPY "${SOURCE}/" DESTINATION "${STAGE}/resource/${NAME}")
get_filename_component(_outdir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${_outdir}")
file(REMOVE "${OUTPUT}.tmp")
execute_process(
    COMMAND "${SEVENZIP}" a -t7z -ms=off -mx=5 -bd -y "${OUTPUT}.tmp" resource
    WORKING_DIRECTORY "${STAGE}"
    RESULT_VARIABLE _rc
    OUTPUT_QUIET)
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "7zz failed packing ${NAME}.rap (${_rc})")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
