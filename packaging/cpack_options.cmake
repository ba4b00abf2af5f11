# Read by cpack when it builds a package (CPACK_PROJECT_CONFIG_FILE).
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(ZELK_DPKG_SHLIBDEPS_AT_PACKAGING dpkg-shlibdeps)
  if(NOT ZELK_DPKG_SHLIBDEPS_AT_PACKAGING)
    message(FATAL_ERROR "dpkg-shlibdeps (package dpkg-dev) is needed to compute the "
                        "package's dependencies; install dpkg-dev and run cpack again")
  endif()
endif()
