# mv_resources(<target> <file>...)
#
# Compiles files into a static library: each file becomes one entry of a
# table looked up by type (the name of the file's parent folder, upper-cased,
# e.g. "SCHEMA") and by name (the file name) or by numeric id (a leading
# "<id>_" in the file name). See resources/ResourceTable.h.
function(mv_resources target)
  set(gen ${CMAKE_BINARY_DIR}/generated/${target})
  file(MAKE_DIRECTORY ${gen})
  set(out ${gen}/${target}_data.cpp)
  set(list_file ${gen}/${target}_files.txt)
  string(REPLACE ";" "\n" lines "${ARGN}")
  file(WRITE ${list_file}.in "${lines}\n")
  configure_file(${list_file}.in ${list_file} COPYONLY)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DOUT=${out} -DSYMBOL=${target}
            -P ${CMAKE_SOURCE_DIR}/cmake/MvEmbed.cmake
    DEPENDS ${ARGN} ${list_file} ${CMAKE_SOURCE_DIR}/cmake/MvEmbed.cmake
    COMMENT "Embedding resources into ${target}")
  # Linked whole so the table's static registration is never dropped.
  add_library(${target}_a STATIC ${out})
  target_link_libraries(${target}_a PUBLIC mv_resources_core)
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}_a>" mv_resources_core)
endfunction()
