# What an install puts in place, in components that the packages follow:
# the library (runtime), what building against it needs (dev), the tool
# with its manual page (tool), and the Python module (python, in
# python.cmake).
install(TARGETS Vesk EXPORT VeskTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(TARGETS vesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(FILES include/VeskPack.h include/VeskCall.h include/VeskReader.h include/VeskSound.h include/VeskWriter.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT VeskTargets NAMESPACE Vesk:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vesk COMPONENT dev)
configure_package_config_file(cmake/VeskConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VeskConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vesk)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VeskConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/VeskConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/VeskConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vesk COMPONENT dev)

if(WIN32)
  # An import library that MSVC links, for the plain C entries.
  find_program(VESK_DLLTOOL ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-dlltool REQUIRED)
  set(VESK_MSVC_MACHINE $<IF:$<STREQUAL:${CMAKE_SYSTEM_PROCESSOR},i686>,i386,i386:x86-64>)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/Vesk.lib
    COMMAND ${VESK_DLLTOOL} -d ${CMAKE_CURRENT_SOURCE_DIR}/entry/Vesk.def -D Vesk.dll
            -m ${VESK_MSVC_MACHINE} -l Vesk.lib
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/entry/Vesk.def VERBATIM)
  add_custom_target(vesk_msvc_import_library ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/Vesk.lib)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/Vesk.lib DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  install(FILES README.md LICENSE DESTINATION . COMPONENT runtime)
  # The pages README.md leads to.
  install(DIRECTORY docs DESTINATION . COMPONENT runtime FILES_MATCHING PATTERN "*.md" PATTERN "*.svg")
else()
  configure_file(cmake/vesk.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vesk.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vesk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
  # The manual page, compressed as Debian keeps them.
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/vesk.1.gz
    COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/tool/vesk.1 > ${CMAKE_CURRENT_BINARY_DIR}/vesk.1.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tool/vesk.1)
  add_custom_target(vesk_manual ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/vesk.1.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vesk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
endif()
