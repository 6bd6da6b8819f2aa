# mv_module(<target> DIR <folder> [SUBDIRS <folders...>] [DEPS <targets...>]
#           [TEST_DEPS <targets...>])
#
# One library target per module folder: every .cpp directly in <folder> is a
# source (globbed, so a new file needs no CMake edit); every .cpp in
# <folder>/tests is part of the module's one GoogleTest executable
# <target>_tests. A module whose parts sit in sub-folders names them in
# SUBDIRS: their sources and their tests/ join the same two targets.
# Headers are included as "<folder>/Name.h" from the root.
function(mv_module target)
  cmake_parse_arguments(M "" "DIR" "SUBDIRS;DEPS;TEST_DEPS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/${M_DIR})
  set(dirs ${dir})
  foreach(sub IN LISTS M_SUBDIRS)
    list(APPEND dirs ${dir}/${sub})
  endforeach()
  set(srcs "")
  set(tsrcs "")
  foreach(d IN LISTS dirs)
    file(GLOB part CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c ${d}/*.S)
    file(GLOB tpart CONFIGURE_DEPENDS ${d}/tests/*.cpp)
    list(APPEND srcs ${part})
    list(APPEND tsrcs ${tpart})
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} ${scope} ${M_DEPS})
  if(srcs)
    mv_warnings(${target})
  endif()
  if(MV_BUILD_TESTS)
    if(tsrcs)
      add_executable(${target}_tests ${tsrcs})
      target_link_libraries(${target}_tests PRIVATE ${target} mv_testsupport ${M_TEST_DEPS}
                            GTest::gmock GTest::gtest_main)
      target_compile_definitions(${target}_tests PRIVATE
        MV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" MV_BINARY_DIR="${CMAKE_BINARY_DIR}"
        MV_TEST_DATA="${dir}/tests/data")
      mv_warnings(${target}_tests)
      gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60
                           PROPERTIES ENVIRONMENT "MV_BINARY_DIR=${CMAKE_BINARY_DIR}")
    endif()
  endif()
endfunction()

# Our own checks (scripts/test, CI) build with MV_WERROR=ON; a build
# elsewhere, with another compiler or a distribution's flags, keeps the
# warnings as warnings.
option(MV_WERROR "Treat warnings in our code as errors" OFF)

function(mv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(MV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # GCC 12 at -O3 reports out-of-bounds and overlapping copies inside
  # libstdc++'s inlined string and vector code that cannot happen; they stay
  # warnings in the optimised build only.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=array-bounds
                           -Wno-error=stringop-overflow -Wno-error=stringop-overread)
  endif()
  # At the sanitizers' -O1, GCC 12 sees possible truncations in snprintf
  # calls that truncate on purpose; the default build still checks them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND (MV_SANITIZE OR MV_TSAN))
    target_compile_options(${target} PRIVATE -Wno-format-truncation)
  endif()
endfunction()
