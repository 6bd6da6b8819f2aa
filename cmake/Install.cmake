# cmake --install build --prefix FOLDER puts each plug-in into a folder of its
# own under FOLDER, with what it loads and reads beside it (README: hosts
# scan sub-folders):
#   zelvic/   zelvic.so, the XML and window modules
#   tambrel/  tambrel.so, the window and HTTP modules, the default bank Tambrel.fxb
#   velisa/   velisa.so, the window module, the default library
# The modules' names do not end in .so: hosts do not take them for plug-ins.
# Installed stripped: the debug information is most of each file, and every
# host that scans the folder reads it.
function(mv_install_stripped target folder)
  if(NOT TARGET ${target})
    return()
  endif()
  install(FILES $<TARGET_FILE:${target}> DESTINATION ${folder})
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}/$<TARGET_FILE_NAME:${target}>\"
                                RESULT_VARIABLE rc)
                if(NOT rc EQUAL 0)
                  message(FATAL_ERROR \"Could not strip ${folder}/$<TARGET_FILE_NAME:${target}>\")
                endif()")
endfunction()

foreach(installed zelvic sys_xml_module sys_gui_module)
  mv_install_stripped(${installed} zelvic)
endforeach()
foreach(installed tambrel sys_gui_module sys_http_module)
  mv_install_stripped(${installed} tambrel)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/tambrel/Tambrel.fxb DESTINATION tambrel)
foreach(installed velisa sys_gui_module)
  mv_install_stripped(${installed} velisa)
endforeach()
install(DIRECTORY ${CMAKE_BINARY_DIR}/tools/velisa-lib/default/ DESTINATION velisa)
