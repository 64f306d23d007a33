# Runs one fuzz target: cmake -DFUZZER=<program> -DWORK=<folder>
# -DCORPUS=<folder> -DREGRESSION=<folder> -DRUNS=<n> -DSECONDS=<n> -P runfuzz.cmake
# Every regression input runs whole first, however large; then the target is
# fuzzed from its seeds for a bounded number of runs. What the run finds goes
# into the fresh folder WORK, never into the sources.
function(run_fuzzer what)
    execute_process(COMMAND ${FUZZER} ${ARGN} RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        file(GLOB _found ${WORK}/artifacts/*)
        message(FATAL_ERROR "${FUZZER} failed on ${what} (${_result}). ${_found}\n"
            "Fix the fault and keep the input in ${REGRESSION}.")
    endif()
endfunction()

get_filename_component(_here ${CMAKE_SCRIPT_MODE_FILE} DIRECTORY)
set(ENV{LSAN_OPTIONS} "suppressions=${_here}/lsan.supp:print_suppressions=0")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
set(_options -timeout=20 -rss_limit_mb=2048 -artifact_prefix=${WORK}/artifacts/)
file(GLOB _regressions ${REGRESSION}/*)
if(_regressions)
    run_fuzzer("its regression inputs" ${_options} ${_regressions})
endif()
run_fuzzer("new inputs" ${_options} -runs=${RUNS} -max_total_time=${SECONDS} -max_len=8192 ${WORK}/corpus ${CORPUS})
