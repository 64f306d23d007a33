# vesk_add_rap(<target> NAME <package> SOURCE <dir> OUTPUT_DIR <dir>)
# Packs every file below SOURCE into <OUTPUT_DIR>/<package>.rap, each member named
# "resource/<package>/<path below SOURCE>", as a non-solid 7z archive so that one
# member can be read without unpacking the others.
function(vesk_add_rap target)
    cmake_parse_arguments(RAP "" "NAME;SOURCE;OUTPUT_DIR" "" ${ARGN})
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS "${RAP_SOURCE}/*")
    set(_out "${RAP_OUTPUT_DIR}/${RAP_NAME}.rap")
    set(_stage "${CMAKE_CURRENT_BINARY_DIR}/rap-stage/${RAP_NAME}")
    add_custom_command(
        OUTPUT "${_out}"
        COMMAND ${CMAKE_COMMAND} -DSEVENZIP=${SEVENZIP_EXECUTABLE} -DNAME=${RAP_NAME} -DSOURCE=${RAP_SOURCE}
                -DSTAGE=${_stage} -DOUTPUT=${_out} -P ${PROJECT_SOURCE_DIR}/cmake/PackRap.cmake
        DEPENDS ${_files} ${PROJECT_SOURCE_DIR}/cmake/PackRap.cmake
        COMMENT "Packing ${RAP_NAME}.rap"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS "${_out}")
endfunction()
