# Packages made by cpack in a build folder: for Debian (cpack -G DEB, one
# package per install component) and for Windows (cpack -G ZIP, one archive
# with the DLL, the tool, the headers and both import libraries). Every
# version comes from project(), the one place it is written.
set(CPACK_PACKAGE_NAME vesk)
set(CPACK_PACKAGE_VENDOR "The Vesk developers")
set(CPACK_PACKAGE_CONTACT "The Vesk developers <vesk@vesk.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_PROCESSOR}-windows)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
else()
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime dev tool python)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vesk.invalid/")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvesk1)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # The dynamic linker's cache is renewed through dpkg's trigger.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/packaging/triggers)
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvesk-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libvesk1 (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_TOOL_PACKAGE_NAME vesk)
  set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
  # fusermount3, with which users unmount what vesk mount showed.
  set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS fuse3)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-vesk)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "libvesk1 (= ${PROJECT_VERSION}), python3")
  # Compiled on install and cleaned on removal, as Debian's Python modules are.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/packaging/python3-vesk/postinst ${CMAKE_CURRENT_SOURCE_DIR}/packaging/python3-vesk/prerm)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "archives of 128-byte records - shared library
Vesk packs a directory tree into a flat archive of fixed 128-byte records and
extracts it again, whole or filtered by a text in the stored names.

This package holds the shared library libVesk.so.1, with the C++ class
VeskPack, the plain C entries VeskSound_extract, VeskArchive_pack,
VeskArchive_extract and their forms with a character set, and the C reading
and writing APIs (VeskReader_open, VeskReader_next, VeskReader_read,
VeskReader_seek, VeskWriter_create, VeskWriter_addFile, VeskWriter_write,
VeskWriter_close and the rest).")
  set(CPACK_DEBIAN_DEV_DESCRIPTION "archives of 128-byte records - development files
Vesk packs a directory tree into a flat archive of fixed 128-byte records and
extracts it again, whole or filtered by a text in the stored names.

This package holds the headers VeskPack.h, VeskSound.h, VeskReader.h,
VeskWriter.h and VeskCall.h, the link to the library, a pkg-config file (vesk.pc) and a CMake package
(find_package(Vesk)).")
  set(CPACK_DEBIAN_TOOL_DESCRIPTION "archives of 128-byte records - command-line tool
Vesk packs a directory tree into a flat archive of fixed 128-byte records and
extracts it again, whole or filtered by a text in the stored names.

This package holds the vesk tool (pack, extract, list, test, sound, and mount,
which shows an archive read-only through FUSE 3) and its manual page.")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "archives of 128-byte records - Python 3 module
Vesk packs a directory tree into a flat archive of fixed 128-byte records and
extracts it again, whole or filtered by a text in the stored names.

This package holds the Python 3 module vesk: reading an archive entry by
entry (vesk.open), packing and extracting, over the shared library.")
  # Each package carries its copyright and changelog where Debian keeps them.
  set(VESK_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${VESK_CHANGELOG}
    COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${VESK_CHANGELOG}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog)
  add_custom_target(vesk_changelog ALL DEPENDS ${VESK_CHANGELOG})
  foreach(pair runtime:libvesk1 dev:libvesk-dev tool:vesk python:python3-vesk)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 component)
    list(GET pair 1 package)
    install(FILES packaging/copyright ${VESK_CHANGELOG}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endforeach()
endif()

include(CPack)
