# Read by cpack before it builds the .deb: without dpkg-shlibdeps CPack would
# only warn and make a package without dependencies, which does not run on a
# machine that lacks the libraries; without `file` it fails in English.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(TMSIM_PACKAGE_OF_dpkg-shlibdeps dpkg-dev)
  set(TMSIM_PACKAGE_OF_file file)
  foreach(tool dpkg-shlibdeps file)
    # Only along PATH, so that a test can hide one.
    find_program(TMSIM_TOOL_${tool} ${tool} PATHS ENV PATH NO_DEFAULT_PATH)
    if(NOT TMSIM_TOOL_${tool})
      message(FATAL_ERROR "tmsim: Für das .deb fehlt ${tool} (Debian-Paket ${TMSIM_PACKAGE_OF_${tool}}); "
                          "make package installiert es.")
    endif()
  endforeach()
endif()
