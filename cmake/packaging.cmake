# What the packages hand out, and the manual made from its one source
# for each host.
#
#   make deb   build-package/despacer_<version>-<revision>_<arch>.deb
#   make zip   build-windows-package/despacer-<version>-win64.zip
#
# Both are made by a script of their own, from files whose dates are
# SOURCE_DATE_EPOCH (the time of the last commit, see the Makefile), whose
# modes are set, not taken from the umask, and in a fixed order: the same
# tree gives the same bytes, in any folder, at any time.

# The day of this release: the manual's date and the Debian changelog's.
set(DESPACER_RELEASE_DATE 2026-12-25)
set(DESPACER_RELEASE_TIME "Fri, 25 Dec 2026 00:00:00 +0000")
set(DESPACER_DEBIAN_REVISION 1)
set(DESPACER_COPYRIGHT "Copyright (c) 2026 the DESPACER authors")
set(DESPACER_MAINTAINER "DESPACER authors <despacer@users.noreply.example>")

if(WIN32)
  set(manual_host windows)
else()
  set(manual_host linux)
endif()
set(manual_source ${CMAKE_SOURCE_DIR}/man/despacer.1.in)
set(manual ${CMAKE_BINARY_DIR}/despacer.1)
add_custom_command(
  OUTPUT ${manual}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${manual_source} -DOUTPUT=${manual} -DHOST=${manual_host}
          -DVERSION=${PROJECT_VERSION} -DRELEASE_DATE=${DESPACER_RELEASE_DATE}
          -P ${CMAKE_SOURCE_DIR}/cmake/render-manual.cmake
  DEPENDS ${manual_source} ${CMAKE_SOURCE_DIR}/cmake/render-manual.cmake
  COMMENT "Rendering the ${manual_host} manual")
add_custom_target(despacer_manual ALL DEPENDS ${manual})
if(DESPACER_TESTS)
  enable_testing()
  add_test(NAME Manual.EachHostsManualSpeaksOfItsHost
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${manual_source} -DWORK=${CMAKE_BINARY_DIR}
                   -P ${CMAKE_SOURCE_DIR}/cmake/check-manual.cmake)
endif()

if(WIN32)
  # The version resource and the manifest.
  enable_language(RC)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/despacer.rc.in
                 ${CMAKE_BINARY_DIR}/despacer.rc @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/despacer.manifest
                 ${CMAKE_BINARY_DIR}/despacer.manifest COPYONLY)
  target_sources(despacer PRIVATE ${CMAKE_BINARY_DIR}/despacer.rc)
  set_property(SOURCE ${CMAKE_BINARY_DIR}/despacer.rc APPEND PROPERTY
               OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/despacer.manifest)

  set(zip_name despacer-${PROJECT_VERSION}-win64)
  add_custom_target(zip
    COMMAND ${CMAKE_COMMAND} -E env DESPACER_STRIP=${CMAKE_STRIP}
            sh ${CMAKE_SOURCE_DIR}/cmake/make-zip.sh
            $<TARGET_FILE:despacer> ${manual} ${CMAKE_SOURCE_DIR}/README.md
            ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/${zip_name}.zip
    DEPENDS despacer despacer_manual
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    VERBATIM)
else()
  install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in
                 ${CMAKE_BINARY_DIR}/debian-changelog @ONLY)
  add_custom_target(deb
    COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/make-deb.sh
            $<TARGET_FILE:despacer> ${manual} ${CMAKE_SOURCE_DIR}/README.md
            ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/debian-changelog
            ${PROJECT_VERSION}-${DESPACER_DEBIAN_REVISION} "${DESPACER_MAINTAINER}"
            ${CMAKE_BINARY_DIR}
    DEPENDS despacer despacer_manual
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    VERBATIM)
endif()
