# The Debian package zelk-tools, built by CPack from the installation rules: both programs and
# the sample generator in /usr/bin (stripped, without .comment), their compressed manual pages
# and the copyright file, which `cmake --install` also installs, and the package's own changelog
# and lintian override, which only the package holds (the component `debian`, outside a full
# install).
#   cpack --config <build>/CPackConfig.cmake    (or: cmake --workflow --preset package)
# Included from the top-level CMakeLists.txt after the install rules of the programs.

set(ZELK_PACKAGE zelk-tools)
set(ZELK_CONTACT "zelk-tools developers <maintainers@zelk-tools.invalid>")
set(zelk_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ZELK_PACKAGE})
set(zelk_generated ${PROJECT_BINARY_DIR}/packaging)

# copyright: the licence in Debian's machine-readable form (MIT is "Expat" there; an empty
# line of the licence text becomes " .").
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE zelk_license_lines)
list(FILTER zelk_license_lines EXCLUDE REGEX "^(MIT License|Copyright .*)$")
set(zelk_license "")
set(zelk_blank OFF)
foreach(line IN LISTS zelk_license_lines)
  if(line STREQUAL "")
    set(zelk_blank ON)
  else()
    if(zelk_blank AND NOT zelk_license STREQUAL "")
      string(APPEND zelk_license " .\n")
    endif()
    string(APPEND zelk_license " ${line}\n")
    set(zelk_blank OFF)
  endif()
endforeach()
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE zelk_copyright REGEX "^Copyright ")
string(REGEX REPLACE "^Copyright " "" zelk_copyright "${zelk_copyright}")
file(WRITE ${zelk_generated}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${ZELK_PACKAGE}\n"
  "Upstream-Contact: ${ZELK_CONTACT}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${zelk_copyright}\n"
  "License: Expat\n"
  "${zelk_license}")

# Sets <out> to the seconds from 1970-01-01 00:00 UTC to noon UTC of a date of the proleptic
# Gregorian calendar (the days counted in years from March, so that a leap day ends its year).
function(zelk_noon_of_date out year month day)
  math(EXPR m "${month} - 3")
  set(y ${year})
  if(m LESS 0)
    math(EXPR y "${y} - 1")
    math(EXPR m "${m} + 12")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  math(EXPR doy "(153 * ${m} + 2) / 5 + ${day} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR seconds "(${era} * 146097 + ${doe} - 719468) * 86400 + 43200")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# The time of the source, from which every date and file time of the package comes, so that
# two builds of one source give the same bytes: SOURCE_DATE_EPOCH when the builder sets it (as
# reproducible builds do), else the time of the last commit of the git checkout, else (a source
# tree without its history) noon UTC of the date of the manual pages. Set here, before any
# string(TIMESTAMP), which reads it; cpack_options.cmake sets it again for cpack.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(zelk_source_date "$ENV{SOURCE_DATE_EPOCH}")
  set(zelk_source_date_from "SOURCE_DATE_EPOCH")
else()
  set(zelk_source_date "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
      RESULT_VARIABLE zelk_git_result OUTPUT_VARIABLE zelk_source_date
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT zelk_git_result EQUAL 0)
      set(zelk_source_date "")
    endif()
    set(zelk_source_date_from "the last commit")
    # A new commit or checkout configures the build again, so that its date follows.
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --absolute-git-dir
      RESULT_VARIABLE zelk_git_result OUTPUT_VARIABLE zelk_git_dir
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(zelk_git_result EQUAL 0 AND EXISTS "${zelk_git_dir}/logs/HEAD")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${zelk_git_dir}/logs/HEAD")
    endif()
  endif()
  if(NOT zelk_source_date MATCHES "^[0-9]+$")
    file(STRINGS ${PROJECT_SOURCE_DIR}/man/zelkon.1 zelk_title LIMIT_COUNT 1 REGEX "^\\.TH ")
    if(NOT zelk_title MATCHES " ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]) ")
      message(FATAL_ERROR "man/zelkon.1: no date in its .TH line: ${zelk_title}")
    endif()
    zelk_noon_of_date(zelk_source_date ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
    set(zelk_source_date_from "the date of the manual pages")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${zelk_source_date}")
endif()
string(TIMESTAMP zelk_source_date_text "%Y-%m-%d %H:%M:%S UTC" UTC)
message(STATUS "Debian package: dated ${zelk_source_date_text}, from ${zelk_source_date_from}")

# changelog.gz: one entry for this version, dated from the source.
string(TIMESTAMP zelk_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${zelk_generated}/changelog
  "${ZELK_PACKAGE} (${PROJECT_VERSION}) unstable; urgency=medium\n"
  "\n"
  "  * Release ${PROJECT_VERSION}.\n"
  "\n"
  " -- ${ZELK_CONTACT}  ${zelk_changelog_date}\n")
execute_process(
  COMMAND ${ZELK_GZIP} -9n -c ${zelk_generated}/changelog
  OUTPUT_FILE ${zelk_generated}/changelog.gz
  RESULT_VARIABLE zelk_gzip_result)
if(NOT zelk_gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip of the changelog failed: ${zelk_gzip_result}")
endif()
install(FILES ${zelk_generated}/copyright DESTINATION ${zelk_docdir})
install(FILES ${zelk_generated}/changelog.gz DESTINATION ${zelk_docdir}
  COMPONENT debian EXCLUDE_FROM_ALL)

# The editor's caution screen spells ABSOLUTLY as the game's operators have always read it.
file(WRITE ${zelk_generated}/lintian-overrides
  "# The caution screen's text, word for word as the game's operators know it.\n"
  "${ZELK_PACKAGE}: spelling-error-in-binary ABSOLUTLY ABSOLUTELY [usr/bin/zelkon]\n")
install(FILES ${zelk_generated}/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME ${ZELK_PACKAGE} COMPONENT debian EXCLUDE_FROM_ALL)

# The dependencies (libc6, libstdc++6, ...) come from dpkg-shlibdeps (package dpkg-dev);
# without it CPack would quietly build a package that depends on nothing, so
# cpack_options.cmake stops packaging instead.
find_program(ZELK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT ZELK_DPKG_SHLIBDEPS)
  message(STATUS "Debian package: dpkg-shlibdeps not found (package dpkg-dev); cpack will "
                 "refuse to build the package without it")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZELK_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the zelk-tools developers")
set(CPACK_PACKAGE_CONTACT ${ZELK_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "maintenance programs for the data files of ZELK TAVOX")
# One string: a list's separators would take the description's own semicolons with them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "zelkon is the interactive editor of the cell file and the roster of a\n"
  "ZELK TAVOX game: it views and changes any field of any cell, lists the\n"
  "players and deletes one of them. zelkfix is the repair program: it clears\n"
  "the other persons of every cell, resets the news and mail files to their\n"
  "heading lines, or renumbers the cells; it also prints the cell block as a\n"
  "graph for Graphviz to draw.\n"
  "\n"
  "Both are text-mode programs for the game's operator. They work on the files\n"
  "of the current folder, on a terminal or driven from a script. zelk-sample\n"
  "writes a sample game folder to try them on.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The full installation and the package-only files.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZELK_CONTACT})
# Tools that an operator runs from a shell on a game's files, not a game to play.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# zelkfix --map prints a graph for Graphviz to draw; the programs do not link it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS graphviz)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_options.cmake)
set(CPACK_ZELK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
include(CPack)
