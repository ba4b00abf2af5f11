# Reproducible package: the sources configured, built and packaged as the release preset does
# (Release, hardened, no tests) twice, into two fresh build folders at least a second apart,
# give the same .deb bytes; its changelog is dated from the source (the last commit of a git
# checkout), not from the build.
#
# Included from tests/package.cmake in a hardened build only (two whole builds are too long to
# run in every build of the matrix); the test runs this same file as a script (cmake -P) with
# SOURCE_DIR, SCRATCH, GENERATOR, COMPILER and JOBS set.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  if(NOT ZELK_HARDENING)
    return()
  endif()
  include(ProcessorCount)
  ProcessorCount(jobs)
  if(jobs EQUAL 0)
    set(jobs 2)
  endif()
  add_test(NAME package.two_builds_of_one_source_give_the_same_bytes
    COMMAND ${CMAKE_COMMAND}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/package-reproducible
      -DGENERATOR=${CMAKE_GENERATOR}
      -DCOMPILER=${CMAKE_CXX_COMPILER}
      -DJOBS=${jobs}
      -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(package.two_builds_of_one_source_give_the_same_bytes PROPERTIES
    TIMEOUT 1200)
  return()
endif()

function(run)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${result}):\n${output}${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# The date is the project's to set: a SOURCE_DATE_EPOCH of the caller's is taken away.
set(clean_environment ${CMAKE_COMMAND} -E env --unset=SOURCE_DATE_EPOCH)
file(REMOVE_RECURSE "${SCRATCH}")
set(packages "")
foreach(build first second)
  if(build STREQUAL "second")
    # Every time the first build took from the clock now differs by at least a second.
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
  endif()
  set(folder "${SCRATCH}/${build}")
  run(${clean_environment} ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${folder}" -G "${GENERATOR}"
    -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_BUILD_TYPE=Release -DZELK_TESTS=OFF
    -DZELK_HARDENING=ON)
  run(${clean_environment} ${CMAKE_COMMAND} --build "${folder}" --parallel ${JOBS})
  run(${clean_environment} cpack --config "${folder}/CPackConfig.cmake" -B "${folder}/cpack")
  file(GLOB deb "${folder}/cpack/*.deb")
  list(LENGTH deb count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one .deb in ${folder}/cpack, found: ${deb}")
  endif()
  list(APPEND packages "${deb}")
endforeach()

list(GET packages 0 first)
list(GET packages 1 second)
file(SHA256 "${first}" first_sum)
file(SHA256 "${second}" second_sum)
if(NOT first_sum STREQUAL second_sum)
  set(listings "")
  foreach(deb IN LISTS packages)
    run(ar tv "${deb}")
    string(APPEND listings "${deb}:\n${output}")
    run(dpkg-deb -c "${deb}")
    string(APPEND listings "${output}")
  endforeach()
  message(FATAL_ERROR "two builds of one source differ:\n${listings}")
endif()

# The changelog's date is the last commit's, in the form of a Debian changelog.
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C "${SOURCE_DIR}" log -1 --format=%ct
    RESULT_VARIABLE result OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(result EQUAL 0)
    set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
    string(TIMESTAMP expected "%a, %d %b %Y %H:%M:%S +0000" UTC)
    run(dpkg-deb -x "${first}" "${SCRATCH}/root")
    run(gzip -dc "${SCRATCH}/root/usr/share/doc/zelk-tools/changelog.gz")
    string(FIND "${output}" ">  ${expected}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "changelog.gz is not dated ${expected}, the last commit's:\n${output}")
    endif()
  endif()
endif()
file(REMOVE_RECURSE "${SCRATCH}")
