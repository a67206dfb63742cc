# What `make package` hands out, built by CPack: on Linux a .deb with the
# program and its manual page, for Windows a .zip with despacer.exe, the
# README and the manual as plain text, both with CR LF line ends so that
# Notepad shows them.

set(CPACK_PACKAGE_NAME despacer)
set(CPACK_PACKAGE_VENDOR "DESPACER project")
set(CPACK_PACKAGE_CONTACT "DESPACER project <despacer@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copies a DOS text file without its blanks")
set(CPACK_PACKAGE_DESCRIPTION
    "despacer copies a DOS text file line by line, removes every blank, leaves out the lines that are empty then, and prints one line of statistics, byte for byte as the DOS program did.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

find_program(DESPACER_GROFF groff)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(text_dir ${CMAKE_BINARY_DIR}/package-text)
  # The README and the manual page as text for Windows.
  set(to_text ${CMAKE_SOURCE_DIR}/cmake/windows-text.sh)
  add_custom_command(
    OUTPUT ${text_dir}/README.TXT
    COMMAND ${to_text} plain ${CMAKE_SOURCE_DIR}/README.md ${text_dir}/README.TXT
    DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${to_text})
  set(package_texts ${text_dir}/README.TXT)
  if(DESPACER_GROFF AND EXISTS ${CMAKE_SOURCE_DIR}/despacer.1)
    add_custom_command(
      OUTPUT ${text_dir}/DESPACER.TXT
      COMMAND ${to_text} man ${CMAKE_SOURCE_DIR}/despacer.1 ${text_dir}/DESPACER.TXT
      DEPENDS ${CMAKE_SOURCE_DIR}/despacer.1 ${to_text})
    list(APPEND package_texts ${text_dir}/DESPACER.TXT)
  endif()
  add_custom_target(despacer_package_texts ALL DEPENDS ${package_texts})
  install(FILES ${package_texts} DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION text)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

include(CPack)
