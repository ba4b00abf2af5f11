# Reproducible package: the package of this build (a hardened one, configured as the release
# preset's) and the package of the same sources configured, built and packaged anew in a fresh
# build folder with the same compiler and settings, at least a second after this build was
# configured, are the same bytes; the changelog is dated from the source (the last commit of a
# git checkout), not from the build, and sources without their history take the date of the
# manual pages.
#
# Included from tests/package.cmake in a hardened build only (a whole build is too long to run
# in every build of the matrix); the test runs this same file as a script (cmake -P) with
# BUILD_DIR, SOURCE_DIR, SCRATCH, GENERATOR, COMPILER, BUILD_TYPE and JOBS set.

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
      -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/package-reproducible
      -DGENERATOR=${CMAKE_GENERATOR}
      -DCOMPILER=${CMAKE_CXX_COMPILER}
      -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DJOBS=${jobs}
      -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(package.two_builds_of_one_source_give_the_same_bytes PROPERTIES
    TIMEOUT 900)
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

# package FOLDER BUILD: BUILD's package, made in FOLDER; appended to `packages`.
set(packages "")
macro(package folder build)
  run(cpack --config "${build}/CPackConfig.cmake" -B "${folder}")
  file(GLOB deb "${folder}/*.deb")
  list(LENGTH deb count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one .deb in ${folder}, found: ${deb}")
  endif()
  list(APPEND packages "${deb}")
endmacro()


# Sources without their history (no git checkout above them): the date of the manual pages.
file(COPY "${SOURCE_DIR}/" DESTINATION "${SCRATCH}/sources"
  PATTERN ".git" EXCLUDE REGEX "^${SOURCE_DIR}/build$" EXCLUDE)
run(${CMAKE_COMMAND} -E env --unset=SOURCE_DATE_EPOCH GIT_CEILING_DIRECTORIES=${SCRATCH}
  ${CMAKE_COMMAND} -S "${SCRATCH}/sources" -B "${SCRATCH}/sources-build" -G "${GENERATOR}"
  -DCMAKE_CXX_COMPILER=${COMPILER} -DZELK_TESTS=OFF)
file(STRINGS "${SOURCE_DIR}/man/zelkon.1" title LIMIT_COUNT 1 REGEX "^\\.TH ")
if(NOT title MATCHES " ([0-9]+-[0-9]+-[0-9]+) ")
  message(FATAL_ERROR "man/zelkon.1: no date in ${title}")
endif()
run(env LC_ALL=C date -u -d "${CMAKE_MATCH_1} 12:00:00" "+%a, %d %b %Y %H:%M:%S +0000")
string(STRIP "${output}" expected)
run(gzip -dc "${SCRATCH}/sources-build/packaging/changelog.gz")
string(FIND "${output}" ">  ${expected}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "without a git checkout, changelog.gz is not dated ${expected}, noon of "
    "the manual pages' date:\n${output}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
package("${SCRATCH}/first" "${BUILD_DIR}")
# Every time that this build took from the clock differs from the new one's by a second or more.
file(TIMESTAMP "${BUILD_DIR}/CMakeCache.txt" configured "%s")
file(TOUCH "${SCRATCH}/now")
file(TIMESTAMP "${SCRATCH}/now" now "%s")
if(now LESS_EQUAL configured)
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
endif()
set(build "${SCRATCH}/build")
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
  -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DZELK_TESTS=OFF
  -DZELK_HARDENING=ON)
run(${CMAKE_COMMAND} --build "${build}" --parallel ${JOBS})
package("${SCRATCH}/second" "${build}")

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
  message(FATAL_ERROR "the package of this build and of a new build of its sources differ:\n"
    "${listings}")
endif()

# The changelog's date is the source's: SOURCE_DATE_EPOCH when the caller sets it (both builds
# then had it), else the last commit's.
set(source_date "$ENV{SOURCE_DATE_EPOCH}")
find_package(Git QUIET)
if(source_date STREQUAL "" AND GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C "${SOURCE_DIR}" log -1 --format=%ct
    RESULT_VARIABLE result OUTPUT_VARIABLE source_date OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(NOT result EQUAL 0)
    set(source_date "")
  endif()
endif()
if(NOT source_date STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${source_date}")
  string(TIMESTAMP expected "%a, %d %b %Y %H:%M:%S +0000" UTC)
  run(dpkg-deb -x "${first}" "${SCRATCH}/root")
  run(gzip -dc "${SCRATCH}/root/usr/share/doc/zelk-tools/changelog.gz")
  string(FIND "${output}" ">  ${expected}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "changelog.gz is not dated ${expected}, the source's:\n${output}")
  endif()
endif()
