# What the packages hand out, and the manual made from its one source
# for each host.
#
#   make deb   build-package/despacer_<version>_<arch>.deb (through
#              debian/, the source package, see the Makefile)
#   make zip   build-windows-package/despacer-<version>-win64.zip
#
# Both are made from files whose dates are the release time (or
# SOURCE_DATE_EPOCH where the build is given one), whose modes are set,
# not taken from the umask, and in a fixed order: the same tree gives
# the same bytes, in any folder, at any time, from a clone or from a
# tarball without git.

# The release, from the top entry of debian/changelog: its version (the
# project's; the package is native, with no Debian revision), and its time, which is the time of every file the packages
# hold, the .exe's time stamp and the manual's date.
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog changelog_lines)
list(GET changelog_lines 0 changelog_top)
if(NOT changelog_top MATCHES "^despacer \\(([^)]+)\\) ")
  message(FATAL_ERROR "debian/changelog does not begin with a despacer entry: ${changelog_top}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog is of version ${CMAKE_MATCH_1}, the project of ${PROJECT_VERSION}")
endif()
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- (.+)  ([A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) \\+0000)$")
    break()
  endif()
endforeach()
if(NOT CMAKE_MATCH_2)
  message(FATAL_ERROR "debian/changelog's top entry has no trailer line in UTC (+0000)")
endif()
set(DESPACER_MAINTAINER "${CMAKE_MATCH_1}")
set(DESPACER_RELEASE_TIME "${CMAKE_MATCH_2}")
set(day ${CMAKE_MATCH_3})
set(year ${CMAKE_MATCH_5})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_4} month)
math(EXPR month "${month} + 1")
math(EXPR seconds "${CMAKE_MATCH_6} * 3600 + ${CMAKE_MATCH_7} * 60 + ${CMAKE_MATCH_8}")
# Days since 1970-01-01 of a civil date (March-based years, 400-year eras).
math(EXPR y "${year} - 1 + (${month} + 9) / 12")
math(EXPR shifted_month "(${month} + 9) % 12")
math(EXPR era "${y} / 400")
math(EXPR year_of_era "${y} - ${era} * 400")
math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
math(EXPR DESPACER_RELEASE_EPOCH "(${era} * 146097 + ${day_of_era} - 719468) * 86400 + ${seconds}")
string(LENGTH "${month}" month_digits)
if(month_digits EQUAL 1)
  set(month 0${month})
endif()
string(LENGTH "${day}" day_digits)
if(day_digits EQUAL 1)
  set(day 0${day})
endif()
set(DESPACER_RELEASE_DATE ${year}-${month}-${day})
set(DESPACER_COPYRIGHT "Copyright (c) 2026 the DESPACER authors")

# The licence's name where it is installed: LICENSE, or copyright where
# a Debian package installs it (its machine-readable form).
set(DESPACER_LICENCE_FILE LICENSE CACHE STRING "The installed licence's file name")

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
          -DDOCDIR=${CMAKE_INSTALL_FULL_DOCDIR} -DLICENCE_FILE=${DESPACER_LICENCE_FILE}
          -P ${CMAKE_SOURCE_DIR}/cmake/render-manual.cmake
  DEPENDS ${manual_source} ${CMAKE_SOURCE_DIR}/cmake/render-manual.cmake
          ${CMAKE_SOURCE_DIR}/debian/changelog
  COMMENT "Rendering the ${manual_host} manual")
add_custom_target(despacer_manual ALL DEPENDS ${manual})

# The package's README, made from the tree's for this host (in a folder
# of its own, under the name the banner gives).
set(readme ${CMAKE_BINARY_DIR}/readme-${manual_host}/README.md)
add_custom_command(
  OUTPUT ${readme}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/readme-${manual_host}
  COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/render-readme.sh ${manual_host}
          < ${CMAKE_SOURCE_DIR}/README.md > ${readme}
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/cmake/render-readme.sh
  COMMENT "Making the ${manual_host} package's README")
add_custom_target(despacer_readme ALL DEPENDS ${readme})
if(DESPACER_TESTS AND NOT WIN32)
  enable_testing()
  # Both packages' READMEs, made from the tree's, as their packages hold
  # them: no dead link, no word of the other host.
  add_test(NAME Docs.EachPackagesReadmeSpeaksOfItsHost
           COMMAND sh ${CMAKE_SOURCE_DIR}/tests/docs/readmes.sh ${CMAKE_SOURCE_DIR}
                   ${CMAKE_BINARY_DIR}/readme-check)
endif()
if(DESPACER_TESTS)
  enable_testing()
  # The Linux manual this build makes names its install places.
  if(WIN32)
    set(built_manual "")
  else()
    set(built_manual -DBUILT=${manual} -DDOCDIR=${CMAKE_INSTALL_FULL_DOCDIR}
                     -DLICENCE_FILE=${DESPACER_LICENCE_FILE})
  endif()
  add_test(NAME Manual.EachHostsManualSpeaksOfItsHost
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${manual_source} -DWORK=${CMAKE_BINARY_DIR}
                   ${built_manual}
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
            DESPACER_RELEASE_EPOCH=${DESPACER_RELEASE_EPOCH}
            sh ${CMAKE_SOURCE_DIR}/cmake/make-zip.sh
            $<TARGET_FILE:despacer> ${manual} ${readme}
            ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/${zip_name}.zip
    DEPENDS despacer despacer_manual despacer_readme
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    VERBATIM)
else()
  install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${readme} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(DESPACER_LICENCE_FILE STREQUAL "LICENSE")
    install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
endif()
