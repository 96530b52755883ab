# The Windows packages: one folder that runs wherever it is put.
#   kovrin.exe (where this build has the window), kovrin-batch.exe, kovrin-station.exe
#   doc\technicians.md and doc\<program>.txt, the manual pages as plain text
#   demo\sample.s24, demo\sample.cmd
# `cpack` makes kovrin-<version>-win64.zip, the portable folder, and
# kovrin-<version>-win64.exe, an installer made with NSIS (makensis, Debian's nsis package)
# with a Start-menu entry for the window and an uninstaller.  The programs are at the top
# of the folder (CMAKE_INSTALL_BINDIR is "." on Windows).

# The manual pages as text for Notepad: rendered by groff (ASCII, no overstriking), with
# CR LF line ends.
set(pages kovrin-batch kovrin-station)
if(TARGET kovrin)
  list(APPEND pages kovrin)
endif()
find_program(KOVRIN_GROFF groff)
set(texts)
foreach(page IN LISTS pages)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
  if(KOVRIN_GROFF)
    set(text ${CMAKE_CURRENT_BINARY_DIR}/${page}.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${KOVRIN_GROFF} -DIN=${source} -DOUT=${text}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/mantext.cmake
      DEPENDS ${source} ${CMAKE_CURRENT_SOURCE_DIR}/windows/mantext.cmake
      VERBATIM)
    list(APPEND texts ${text})
  else()
    message(STATUS "No groff: the Windows packages carry the manual pages as roff")
    list(APPEND texts ${source})
  endif()
endforeach()
add_custom_target(kovrin_manual_text ALL DEPENDS ${texts})

install(FILES ${texts} ${PROJECT_SOURCE_DIR}/docs/technicians.md DESTINATION doc)
install(FILES ${PROJECT_SOURCE_DIR}/demo/sample.s24 ${PROJECT_SOURCE_DIR}/demo/sample.cmd
        DESTINATION demo)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_FILE_NAME kovrin-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kovrin)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Kovrin)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/windows/installer.txt)
set(CPACK_NSIS_PACKAGE_NAME Kovrin)
set(CPACK_NSIS_DISPLAY_NAME "Kovrin ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# A 64-bit installer, like the programs (a 32-bit one would need 32-bit Wine in CI).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
# An older Kovrin is removed first (silently with /S).
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
if(TARGET kovrin)
  set(CPACK_PACKAGE_EXECUTABLES kovrin Kovrin)
  set(CPACK_NSIS_INSTALLED_ICON_NAME kovrin.exe)
endif()
