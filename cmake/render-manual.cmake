# Renders the manual's one source for one host, in script mode:
#   cmake -DSOURCE=man/despacer.1.in -DOUTPUT=despacer.1 -DHOST=linux
#         -DVERSION=1.0 -DRELEASE_DATE=2026-12-24
#         [-DDOCDIR=/usr/share/doc/despacer -DLICENCE_FILE=copyright] -P cmake/render-manual.cmake
# Keeps the lines common to both hosts and those of HOST's own blocks
# (".\" LINUX {" ... ".\" }", ".\" WINDOWS {" ... ".\" }"), and drops the
# markers, the other host's blocks and the comment lines before .TH.
cmake_minimum_required(VERSION 3.20)
foreach(var SOURCE OUTPUT HOST VERSION RELEASE_DATE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "render-manual: ${var} is not given")
  endif()
endforeach()
string(TOUPPER "${HOST}" host)
file(STRINGS "${SOURCE}" lines ENCODING UTF-8)
set(out "")
set(block "")
set(started FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\.\\\\\" (LINUX|WINDOWS) {$")
    if(block)
      message(FATAL_ERROR "render-manual: ${SOURCE}: a block opened inside the block ${block}")
    endif()
    set(block "${CMAKE_MATCH_1}")
  elseif(line STREQUAL ".\\\" }")
    if(NOT block)
      message(FATAL_ERROR "render-manual: ${SOURCE}: a block closed that was never opened")
    endif()
    set(block "")
  elseif(NOT started AND NOT line MATCHES "^\\.TH ")
    # The source's own comment, before the title.
  elseif(block STREQUAL "" OR block STREQUAL host)
    set(started TRUE)
    string(APPEND out "${line}\n")
  endif()
endforeach()
if(block)
  message(FATAL_ERROR "render-manual: ${SOURCE}: the block ${block} is never closed")
endif()
# Where the README and the licence are installed (the Linux manual's
# FILES); Debian's places unless told.
if(NOT DEFINED DOCDIR)
  set(DOCDIR /usr/share/doc/despacer)
endif()
if(NOT DEFINED LICENCE_FILE)
  set(LICENCE_FILE copyright)
endif()
string(REPLACE "@DOCDIR@" "${DOCDIR}" out "${out}")
string(REPLACE "@LICENCE_FILE@" "${LICENCE_FILE}" out "${out}")
string(REPLACE "@VERSION@" "${VERSION}" out "${out}")
string(REPLACE "@RELEASE_DATE@" "${RELEASE_DATE}" out "${out}")
file(WRITE "${OUTPUT}" "${out}")
