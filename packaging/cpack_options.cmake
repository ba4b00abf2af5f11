# Read by cpack when it builds a package (CPACK_PROJECT_CONFIG_FILE).
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(ZELK_DPKG_SHLIBDEPS_AT_PACKAGING dpkg-shlibdeps)
  if(NOT ZELK_DPKG_SHLIBDEPS_AT_PACKAGING)
    message(FATAL_ERROR "dpkg-shlibdeps (package dpkg-dev) is needed to compute the "
                        "package's dependencies; install dpkg-dev and run cpack again")
  endif()
endif()
# The package's times are the source's, as at configuring (debian.cmake): cpack dates the
# archive members from SOURCE_DATE_EPOCH.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_ZELK_SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_ZELK_SOURCE_DATE_EPOCH}")
endif()
