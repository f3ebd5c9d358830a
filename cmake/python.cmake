# The Python module vesk: pure Python over ctypes, with its version taken
# from project(). The build tree holds a copy in python/ that runs against
# the library built beside it; installs put it where Debian's python3 finds
# modules, or in the Windows zip beside Vesk.dll.
set(VESK_PYTHON_DIR ${CMAKE_CURRENT_BINARY_DIR}/python/vesk)
set(VESK_PYTHON_FILES __init__.py __main__.py _archive.py _charsets.py _compare.py _errors.py _extraction.py _library.py
  _member.py _operations.py _paths.py _reader.py _writer.py)
set(VESK_PYTHON_BUILT)
foreach(file ${VESK_PYTHON_FILES})
  configure_file(python/vesk/${file} ${VESK_PYTHON_DIR}/${file} COPYONLY)
  list(APPEND VESK_PYTHON_BUILT ${VESK_PYTHON_DIR}/${file})
endforeach()
configure_file(python/vesk/_version.py.in ${VESK_PYTHON_DIR}/_version.py @ONLY)
if(WIN32)
  set(VESK_PYTHON_DESTINATION ${CMAKE_INSTALL_BINDIR}/vesk)
else()
  set(VESK_PYTHON_DESTINATION lib/python3/dist-packages/vesk)
endif()
install(FILES ${VESK_PYTHON_BUILT} ${VESK_PYTHON_DIR}/_version.py
  DESTINATION ${VESK_PYTHON_DESTINATION} COMPONENT python)
