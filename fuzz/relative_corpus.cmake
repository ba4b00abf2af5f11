# cmake -DTARGET=<fuzz target binary> -DNAME=<target> -DSOURCE=<top of the sources> -P
#   relative_corpus.cmake
# Runs a fuzz target on its seeds named by relative paths from the top of the sources, as an
# operator types them: the folder fuzz/corpus/NAME, whose seeds are all kept in the corpus
# (-keep_seed=1: the corpus it starts from then holds every seed, all their bytes), then each
# seed file by name. The check fails unless each run ends with exit code 0 and every seed was
# run.
file(GLOB seeds LIST_DIRECTORIES false RELATIVE "${SOURCE}" "${SOURCE}/fuzz/corpus/${NAME}/*")
list(LENGTH seeds count)
if(count EQUAL 0)
  message(FATAL_ERROR "${NAME}: no seeds in fuzz/corpus/${NAME}")
endif()
set(bytes 0)
foreach(seed IN LISTS seeds)
  file(SIZE "${SOURCE}/${seed}" size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
execute_process(
  COMMAND "${TARGET}" -runs=0 -keep_seed=1 "fuzz/corpus/${NAME}"
  WORKING_DIRECTORY "${SOURCE}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output
  TIMEOUT 120)
if(NOT result EQUAL 0 OR NOT output MATCHES "INITED [^\n]* corp: ${count}/${bytes}b ")
  message(FATAL_ERROR "${NAME} on fuzz/corpus/${NAME} (${count} seeds, ${bytes} bytes): "
                      "exit ${result}\n${output}")
endif()
execute_process(
  COMMAND "${TARGET}" -runs=1 ${seeds}
  WORKING_DIRECTORY "${SOURCE}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output
  TIMEOUT 120)
foreach(seed IN LISTS seeds)
  # libFuzzer names each input as it was given to it, or by its whole path.
  if(NOT output MATCHES "Executed [^\n]*${seed} in")
    set(result "${result}, ${seed} not run")
  endif()
endforeach()
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "${NAME} on its ${count} seed files: exit ${result}\n${output}")
endif()
