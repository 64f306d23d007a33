# Runs fuzz targets, in one of two modes.
#
#   cmake -DMODE=test -DFUZZER=<program> -DNAME=<name> -DWORK=<folder>
#         -DCORPUS=<folder> -DREGRESSION=<folder> -DRUNS=<n> -DSEED=<n> -P runfuzz.cmake
#
# The CTest run: every corpus and regression input runs whole, then the
# target is fuzzed from its seeds for RUNS inputs with the fixed SEED and no
# time limit, so the same sources try the same inputs on every machine and a
# test fails only when a change breaks the parser. What the run makes goes
# into the fresh folder WORK, never into the sources.
#
#   cmake -DMODE=hunt -DTARGETS=<name>=<program>|... -DWORK=<folder>
#         -DSOURCE=<tests/fuzz folder> -DSECONDS=<n> -P runfuzz.cmake
#
# The open-ended hunt ("cmake --build build --target fuzz"): each target
# fuzzes for SECONDS with a random seed, growing a corpus kept in WORK between
# hunts. Each input that fails is left in WORK/<name>/finds/ and listed at the
# end with the regression folder it belongs in, so that the fault, once fixed,
# stays fixed.

get_filename_component(_here ${CMAKE_SCRIPT_MODE_FILE} DIRECTORY)
set(ENV{LSAN_OPTIONS} "suppressions=${_here}/lsan.supp:print_suppressions=0")
# Qt seeds its hashes per process; fixed, the target covers the same code for
# the same input, and the fuzzer's choices follow from its seed alone.
set(ENV{QT_HASH_SEED} 0)
set(_options -timeout=60 -rss_limit_mb=2048)

if(MODE STREQUAL "test")
    file(REMOVE_RECURSE ${WORK})
    file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
    list(APPEND _options -artifact_prefix=${WORK}/artifacts/)
    # The script engine hashes addresses: with them laid out afresh on every
    # run, the same input can reach other code. Where the system lets a
    # process turn that off, the fuzz test does.
    set(_launcher)
    find_program(_setarch setarch)
    if(_setarch)
        execute_process(COMMAND ${_setarch} -R true RESULT_VARIABLE _setarch_result OUTPUT_QUIET ERROR_QUIET)
        if(_setarch_result EQUAL 0)
            set(_launcher ${_setarch} -R)
        endif()
    endif()
    macro(run_fuzzer what)
        execute_process(COMMAND ${_launcher} ${FUZZER} ${_options} ${ARGN} RESULT_VARIABLE _result)
        if(NOT _result EQUAL 0)
            file(GLOB _found ${WORK}/artifacts/*)
            if(NOT _found)
                set(_found "the input it ran last, above")
            endif()
            message(FATAL_ERROR "${FUZZER} failed on ${what} (${_result}): ${_found}\n"
                "Fix the fault and keep the input in ${REGRESSION}/.")
        endif()
    endmacro()
    # Named one by one, inputs run whole; a corpus folder given to the fuzzer
    # would cut its inputs to the fuzzing length.
    file(GLOB _inputs ${CORPUS}/* ${REGRESSION}/*)
    if(_inputs)
        run_fuzzer("its corpus and regression inputs" ${_inputs})
    endif()
    # Rereading its own output folder on a clock would make the inputs tried
    # depend on the machine's speed.
    run_fuzzer("new inputs (seed ${SEED})" -seed=${SEED} -runs=${RUNS} -max_len=8192
        -reload=0 ${WORK}/corpus ${CORPUS})
elseif(MODE STREQUAL "hunt")
    set(_finds)
    string(REPLACE "|" ";" _targets "${TARGETS}")
    foreach(_target ${_targets})
        string(REPLACE "=" ";" _target ${_target})
        list(GET _target 0 _name)
        list(GET _target 1 _fuzzer)
        set(_work ${WORK}/${_name})
        file(MAKE_DIRECTORY ${_work}/corpus ${_work}/finds)
        message(STATUS "Fuzzing ${_name} for ${SECONDS} s")
        execute_process(COMMAND ${_fuzzer} ${_options} -seed=0 -max_total_time=${SECONDS} -max_len=8192
                -artifact_prefix=${_work}/finds/ ${_work}/corpus ${SOURCE}/corpus/${_name}
            RESULT_VARIABLE _result OUTPUT_QUIET ERROR_FILE ${_work}/log.txt)
        # Slow inputs are noted beside the failing ones but fail nothing.
        file(GLOB _slow ${_work}/finds/slow-unit-*)
        file(GLOB _found ${_work}/finds/*)
        if(_slow)
            list(REMOVE_ITEM _found ${_slow})
            message(STATUS "${_name}: slow inputs in ${_work}/finds/")
        endif()
        if(_found)
            list(APPEND _finds "${_name}: copy into ${SOURCE}/regression/${_name}/ (log: ${_work}/log.txt)")
            foreach(_file ${_found})
                list(APPEND _finds "    ${_file}")
            endforeach()
        elseif(NOT _result EQUAL 0)
            list(APPEND _finds "${_name}: the fuzzer failed (${_result}) without an input, see ${_work}/log.txt")
        endif()
    endforeach()
    if(_finds)
        list(JOIN _finds "\n" _finds)
        message(FATAL_ERROR "The hunt found failing inputs. Fix each fault, then keep its input "
            "in the target's regression folder so that every test run replays it "
            "(remove it from finds/ to stop this message):\n${_finds}")
    endif()
    message(STATUS "No failing input found; the grown corpora are in ${WORK}/<name>/corpus/")
else()
    message(FATAL_ERROR "runfuzz.cmake: MODE is test or hunt")
endif()
