# Package check: CPack builds the Debian package zelk-tools from this build; its control
# fields are as they should be, its files are in place (the programs stripped, without
# .comment), and the programs unpacked from it run in an empty game folder. A hardened build's
# programs bind at once (BIND_NOW), are position-independent with RELRO and the stack
# protector and, built by g++ with optimisation, call fortified C library functions (_chk);
# clang 14 fortifies none of the calls these programs make. lintian, when installed, finds no
# error in the package, no unneeded section and, in a hardened build, no hardening tag, even
# with its pedantic tags.
#
# Included from tests/CMakeLists.txt it adds the tests (not to a sanitizer build: the package
# is the release's); they run this same file as a script (cmake -P) with BUILD_DIR, SCRATCH,
# VERSION, READELF, HARDENED, FORTIFIED, README and, for the lintian check, LINTIAN set.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  find_program(ZELK_DPKG_DEB dpkg-deb)
  if(ZELK_SANITIZE OR NOT ZELK_DPKG_DEB)
    if(NOT ZELK_SANITIZE)
      message(STATUS "Package test: left out, dpkg-deb not found")
    endif()
    return()
  endif()
  set(fortified OFF)
  if(ZELK_HARDENING AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(fortified "$<IF:${zelk_optimising},ON,OFF>")
  endif()
  set(settings
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DVERSION=${PROJECT_VERSION}
    -DREADELF=${CMAKE_READELF}
    -DHARDENED=${ZELK_HARDENING}
    -DFORTIFIED=${fortified}
    -DREADME=${PROJECT_SOURCE_DIR}/README.md)
  add_test(NAME package.builds_and_runs_unpacked
    COMMAND ${CMAKE_COMMAND} ${settings}
      -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/package-check
      -P ${CMAKE_CURRENT_LIST_FILE})
  find_program(ZELK_LINTIAN lintian)
  if(ZELK_LINTIAN)
    add_test(NAME package.lintian_reports_no_error_and_no_hardening_tag
      COMMAND ${CMAKE_COMMAND} ${settings}
        -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/package-lintian
        -DLINTIAN=${ZELK_LINTIAN}
        -P ${CMAKE_CURRENT_LIST_FILE})
  else()
    message(STATUS "Package test: lintian not found, its check is left out")
  endif()
  include(${CMAKE_CURRENT_LIST_DIR}/reproducible_package.cmake)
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

# ---- the package ----
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
run(cpack --config "${BUILD_DIR}/CPackConfig.cmake" -B "${SCRATCH}/cpack")
# The name the README installs: zelk-tools_<version>_<architecture>.deb.
file(GLOB packages "${SCRATCH}/cpack/zelk-tools_${VERSION}_*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one zelk-tools_${VERSION}_*.deb in ${SCRATCH}/cpack, found: ${packages}")
endif()
set(deb "${packages}")
# The README's install lines name it as the package workflow leaves it, as root and with sudo.
file(READ "${README}" readme)
foreach(line "    apt install ./build/release/zelk-tools_${VERSION}_*.deb "
    "    sudo apt install ./build/release/zelk-tools_${VERSION}_*.deb ")
  string(FIND "${readme}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the README has no line '${line}'")
  endif()
endforeach()

if(LINTIAN)
  # Errors, an unneeded section and, in a hardened build, a hardening tag fail the check;
  # the other tags, pedantic ones included, are shown in the test's output (ctest -V).
  execute_process(
    COMMAND "${LINTIAN}" -EvIL +pedantic --fail-on none --tag-display-limit 0 "${deb}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  message("${output}${errors}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "lintian failed (${result}) on ${deb}")
  endif()
  set(refused "E: [^\n]*|[A-Z]: zelk-tools: binary-has-unneeded-section [^\n]*")
  if(HARDENED)
    string(APPEND refused "|[A-Z]: zelk-tools: hardening-[^\n]*")
    if(NOT FORTIFIED)
      set(exempt "hardening-no-fortify-functions")
    endif()
  endif()
  string(REGEX MATCHALL "(^|\n)(${refused})" found "${output}")
  if(exempt)
    list(FILTER found EXCLUDE REGEX "${exempt}")
  endif()
  if(found)
    message(FATAL_ERROR "lintian: ${found}")
  endif()
  file(REMOVE_RECURSE "${SCRATCH}")
  return()
endif()

# ---- control fields ----
run(dpkg-deb -I "${deb}")
set(info "${output}")
foreach(field
    "Package: zelk-tools"
    "Version: ${VERSION}"
    "Section: utils"
    "Priority: optional"
    "Suggests: graphviz"
    "Maintainer: zelk-tools developers <maintainers@zelk-tools.invalid>")
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${field}")
  if(NOT info MATCHES "\n ${pattern}\n")
    message(FATAL_ERROR "dpkg-deb -I: no line '${field}' in:\n${info}")
  endif()
endforeach()
if(NOT info MATCHES "\n Depends: ([^\n]*)\n")
  message(FATAL_ERROR "dpkg-deb -I: no Depends field in:\n${info}")
endif()
set(depends "${CMAKE_MATCH_1}")
if(NOT depends MATCHES "(^|, )libc6( |,|$)")
  message(FATAL_ERROR "Depends names no libc6: ${depends}")
endif()
# The summary, then the extended description: its paragraphs indented, separated by " .",
# with every character of the text (the semicolon too).
if(NOT info MATCHES "\n Description: maintenance programs for the data files of ZELK TAVOX\n  zelkon is the interactive editor[^\n]*\n(  [^\n]*\n)+  \\.\n  Both are text-mode programs" OR
   NOT info MATCHES "\n  heading lines, or renumbers the cells; it also prints the cell block as a\n")
  message(FATAL_ERROR "dpkg-deb -I: no extended description in:\n${info}")
endif()

# ---- files ----
set(root "${SCRATCH}/root")
run(dpkg-deb -x "${deb}" "${root}")
set(programs zelkon zelkfix zelk-sample)
foreach(path
    usr/bin/zelkon usr/bin/zelkfix usr/bin/zelk-sample
    usr/share/man/man1/zelkon.1.gz usr/share/man/man1/zelkfix.1.gz
    usr/share/man/man1/zelk-sample.1.gz
    usr/share/doc/zelk-tools/copyright usr/share/doc/zelk-tools/changelog.gz)
  if(NOT EXISTS "${root}/${path}")
    message(FATAL_ERROR "not in the package: /${path}")
  endif()
endforeach()
# The C++ runtime is a dependency exactly when the programs use the shared one (they are
# normally built with it linked in, ZELK_STATIC_CXX_RUNTIME).
find_program(READELF readelf REQUIRED)
run("${READELF}" -d "${root}/usr/bin/zelkon")
set(shared_runtime FALSE)
if(output MATCHES "NEEDED[^\n]*libstdc\\+\\+\\.so")
  set(shared_runtime TRUE)
endif()
set(runtime_named FALSE)
if(depends MATCHES "(^|, )libstdc\\+\\+6( |,|$)")
  set(runtime_named TRUE)
endif()
if(NOT shared_runtime STREQUAL runtime_named)
  message(FATAL_ERROR "the programs need libstdc++.so: ${shared_runtime}, yet Depends: ${depends}")
endif()
find_program(FILE_COMMAND file)
if(FILE_COMMAND)
  foreach(program IN LISTS programs)
    run("${FILE_COMMAND}" -b "${root}/usr/bin/${program}")
    if(NOT output MATCHES ", stripped")
      message(FATAL_ERROR "/usr/bin/${program} is not stripped: ${output}")
    endif()
  endforeach()
endif()
# ---- the programs as built: stripped of .comment; when hardened, as Debian hardens them ----
if(NOT READELF)
  message(FATAL_ERROR "readelf (package binutils) not found")
endif()
foreach(program IN LISTS programs)
  set(binary "${root}/usr/bin/${program}")
  run("${READELF}" -S -W "${binary}")
  if(output MATCHES " \\.comment ")
    message(FATAL_ERROR "/usr/bin/${program} has a .comment section:\n${output}")
  endif()
  if(NOT HARDENED)
    continue()
  endif()
  run("${READELF}" -d -W "${binary}")
  if(NOT output MATCHES "\\(FLAGS\\) +[^\n]*BIND_NOW" OR
     NOT output MATCHES "\\(FLAGS_1\\) +Flags:[^\n]* NOW" OR
     NOT output MATCHES "\\(FLAGS_1\\) +Flags:[^\n]* PIE")
    message(FATAL_ERROR "/usr/bin/${program}: no BIND_NOW, NOW or PIE in:\n${output}")
  endif()
  run("${READELF}" -l -W "${binary}")
  if(NOT output MATCHES "\n +GNU_RELRO ")
    message(FATAL_ERROR "/usr/bin/${program}: no GNU_RELRO segment in:\n${output}")
  endif()
  run("${READELF}" --dyn-syms -W "${binary}")
  if(NOT output MATCHES " __stack_chk_fail(@|\n)")
    message(FATAL_ERROR "/usr/bin/${program}: no __stack_chk_fail, no stack protector")
  endif()
  string(REGEX MATCHALL " __[a-z0-9_]+_chk(@|\n)" fortified "${output}")
  list(FILTER fortified EXCLUDE REGEX "__stack_chk")
  if(FORTIFIED AND NOT fortified)
    message(FATAL_ERROR "/usr/bin/${program}: no fortified call (__*_chk) in:\n${output}")
  endif()
endforeach()

file(READ "${root}/usr/share/doc/zelk-tools/copyright" copyright)
if(NOT copyright MATCHES "\nCopyright: 2026 the zelk-tools developers\nLicense: Expat\n")
  message(FATAL_ERROR "copyright file:\n${copyright}")
endif()
run(gzip -dc "${root}/usr/share/doc/zelk-tools/changelog.gz")
if(NOT output MATCHES "^zelk-tools \\(${VERSION}\\) ")
  message(FATAL_ERROR "changelog.gz:\n${output}")
endif()

# ---- the unpacked programs, in an empty game folder, nothing on standard error ----
include(${CMAKE_CURRENT_LIST_DIR}/run_in_empty_folder.cmake)
foreach(program IN LISTS programs)
  run_in_empty_folder("unpacked ${program} --version" "${root}/usr/bin/${program}"
    "${SCRATCH}/game-${program}" "" "^${program} ${VERSION}\n$" NO_ERRORS ARGUMENTS --version)
endforeach()
run_in_empty_folder("unpacked zelkon" "${root}/usr/bin/zelkon" "${SCRATCH}/game-zelkon"
  "\n3\n" "ZELK TAVOX TOOLS!" NO_ERRORS)
run_in_empty_folder("unpacked zelkfix" "${root}/usr/bin/zelkfix" "${SCRATCH}/game-zelkfix"
  "5\n" "YOU QUIT THE PROGRAM!" NO_ERRORS)

file(REMOVE_RECURSE "${SCRATCH}")
