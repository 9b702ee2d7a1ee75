# Every build compiles through ccache where it is installed. Paths under the
# source folder are hashed relative to it, and the debug information names
# the build folder relative to it, so a fresh clone in another folder (a CI
# run) takes what a developer's clone of the same sources has compiled.
find_program(TONEBIN_CCACHE ccache)
if(TONEBIN_CCACHE AND NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} ${TONEBIN_CCACHE})
  add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.)
endif()
