# The Debian package: programs in bin, man pages, bash completion, desktop entry and icon,
# documents.
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/kovrin-batch.1
              ${PROJECT_SOURCE_DIR}/docs/man/kovrin-station.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES kovrin-batch.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kovrin-batch)
install(FILES ${PROJECT_SOURCE_DIR}/docs/technicians.md ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(KOVRIN_WINDOW)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/kovrin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES kovrin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES kovrin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_PACKAGE_INSTALL_DIRECTORY kovrin)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The library dependencies come from dpkg-shlibdeps (dpkg-dev); Qt's platform plugins are
# loaded at run time, so the linker cannot see them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(KOVRIN_WINDOW)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
