# cmake --install build --strip --prefix FOLDER puts each plug-in into a
# folder of its own under FOLDER, with what it loads and reads beside it
# (README: hosts scan sub-folders):
#   zelvic/   zelvic.so, the XML and window modules
#   tambrel/  tambrel.so, the window and HTTP modules, the default bank Tambrel.fxb
#   velisa/   velisa.so, the window module, the default library
# The modules' names do not end in .so: hosts do not take them for plug-ins.
# --strip (CMake's own switch) leaves out the debug information, which is
# most of each file and which every host that scans the folder reads;
# without it the files keep their symbols, as a package that splits them
# off wants.
#
# The tools, vsthost and zvtool, are the component "tools", installed only
# when named: cmake --install build --strip --component tools --prefix
# /usr/local puts them into bin/, and the modules zvtool loads into
# lib/mvsuite/, where an installed program looks for them
# (sys/os/ModuleFile.h).
function(mv_install target folder)
  if(TARGET ${target})
    install(TARGETS ${target} LIBRARY DESTINATION ${folder} ${ARGN})
  endif()
endfunction()

foreach(installed zelvic sys_xml_module sys_gui_module)
  mv_install(${installed} zelvic)
endforeach()
foreach(installed tambrel sys_gui_module sys_http_module)
  mv_install(${installed} tambrel)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/tambrel/Tambrel.fxb DESTINATION tambrel)
foreach(installed velisa sys_gui_module)
  mv_install(${installed} velisa)
endforeach()
install(DIRECTORY ${CMAKE_BINARY_DIR}/tools/velisa-lib/default/ DESTINATION velisa)

install(TARGETS vsthost zvtool RUNTIME DESTINATION bin COMPONENT tools EXCLUDE_FROM_ALL)
foreach(installed sys_xml_module sys_gui_module)
  mv_install(${installed} lib/mvsuite COMPONENT tools EXCLUDE_FROM_ALL)
endforeach()

# The install as a user and a packager run it. A sanitized build's files are
# not for installing: their instrumentation names the files they came from.
if(MV_BUILD_TESTS AND NOT MV_SANITIZE AND NOT MV_TSAN)
  add_test(NAME install.layout
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/install/install_test.py ${CMAKE_BINARY_DIR}
                   ${CMAKE_SOURCE_DIR})
endif()
