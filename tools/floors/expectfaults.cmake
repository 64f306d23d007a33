# Runs the floor check over a small tree whose faults are known and compares
# what it names, file and line, with them: the check must fail, and name
# these and nothing else.
#   cmake -DCHECK=<checkfloors.cmake> -DFIXTURE=<tree> -P expectfaults.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -P ${CHECK} RESULT_VARIABLE result
    OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
    message(FATAL_ERROR "the check passed a tree with upward includes:\n${out}")
endif()
string(REGEX MATCHALL "[a-z]+/[a-z]+\\.[a-z]+:[0-9]+:[^\n]*" named "${out}")
set(expected
    "base/b.h:3: nowhere/ has no floor in engine/floors.txt"
    "mid/a.cpp:3: mid/ reaches up to top/: #include \"top/z.h\""
    "mid/a.cpp:5: mid/ reaches up to top/: #  include \"top/w.h\""
    "stray/c.h:1: folder stray/ has no floor in engine/floors.txt")
if(NOT named STREQUAL expected)
    string(REPLACE ";" "\n" named "${named}")
    message(FATAL_ERROR "the check named:\n${named}\n\nfull output:\n${out}")
endif()
