# A GoogleTest test that skips itself (GTEST_SKIP) exits 0: without this,
# ctest would count it as passed. Every discovered test gets the skip
# pattern, so that ctest reports it as skipped and scripts/test can say how
# many skipped and why (scripts/skips.py).
#
# Included from the root after every folder: each folder that discovers
# tests gets one more include file, read after the discovery's own, which
# holds the discovered names of its executables in <executable>_TESTS.
function(mv_gtest_skips dir)
  get_property(includes DIRECTORY "${dir}" PROPERTY TEST_INCLUDE_FILES)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  set(lists "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      string(APPEND lists " ${target}_TESTS")
    endif()
  endforeach()
  if(includes AND lists)
    get_property(bin DIRECTORY "${dir}" PROPERTY BINARY_DIR)
    set(file "${bin}/gtest_skips.cmake")
    file(WRITE "${file}"
         "foreach(name IN LISTS${lists})\n"
         "  set_tests_properties(\"\${name}\" PROPERTIES SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n"
         "endforeach()\n")
    set_property(DIRECTORY "${dir}" APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
  endif()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    mv_gtest_skips("${sub}")
  endforeach()
endfunction()

mv_gtest_skips("${CMAKE_SOURCE_DIR}")
