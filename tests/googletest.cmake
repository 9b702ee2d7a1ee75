# GoogleTest for the test programs. A cross build has no GoogleTest for its
# target installed: it builds one from the sources named here (Debian's
# googletest package puts them in /usr/src/googletest).
set(TONEBIN_GOOGLETEST_SOURCE "" CACHE PATH "GoogleTest sources to build instead of an installed GoogleTest")
if(TONEBIN_GOOGLETEST_SOURCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TONEBIN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
