# Renders the manual's one source for both hosts and checks that each
# speaks of its own host and not of the other (a CTest test):
#   cmake -DSOURCE=man/despacer.1.in -DWORK=folder -P cmake/check-manual.cmake
cmake_minimum_required(VERSION 3.20)
set(failures "")
foreach(host linux windows)
  set(page ${WORK}/manual-${host}.1)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE} -DOUTPUT=${page} -DHOST=${host}
            -DVERSION=9.9 -DRELEASE_DATE=2000-01-02 -P ${CMAKE_CURRENT_LIST_DIR}/render-manual.cmake
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "rendering the ${host} manual failed")
  endif()
  file(READ ${page} text_${host})
endforeach()

function(expect host present)
  foreach(word IN LISTS ARGN)
    string(FIND "${text_${host}}" "${word}" at)
    if(present AND at EQUAL -1)
      set(failures "${failures}\n  the ${host} manual lacks '${word}'" PARENT_SCOPE)
      return()
    elseif(NOT present AND NOT at EQUAL -1)
      set(failures "${failures}\n  the ${host} manual holds '${word}'" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

foreach(host linux windows)
  # What both manuals hold, and no marker or placeholder left over.
  foreach(word ".TH DESPACER 1 \"2000-01-02\" \"despacer 9.9\"" ".SH EXAMPLES" ".SH FILES"
               ".SH EXIT STATUS" ".SH COPYRIGHT" "MIT licence" "DESPACER.DUM" "\\-\\-help"
               "\\-\\-version" "Code page 850" "LF line ends" "NO87")
    expect(${host} TRUE "${word}")
  endforeach()
  foreach(word "LINUX {" "WINDOWS {" ".\\\" }" "@")
    expect(${host} FALSE "${word}")
  endforeach()
endforeach()
foreach(word SIGTERM SIGHUP SIGQUIT "131" "/usr/share/doc/despacer" "iconv" "dos2unix" "/dev/lp0")
  expect(linux TRUE "${word}")
  expect(windows FALSE "${word}")
endforeach()
foreach(word "Ctrl+Break" ".B Pause" "console window" "D:in.txt" "dir /x" "LPT1" "LICENSE.TXT"
             "net use")
  expect(windows TRUE "${word}")
  expect(linux FALSE "${word}")
endforeach()
# The manual this build made names the places it installs the README
# and the licence in.
if(DEFINED BUILT)
  file(READ ${BUILT} built)
  foreach(file README.md ${LICENCE_FILE})
    string(FIND "${built}" ".B ${DOCDIR}/${file}\n" at)
    if(at EQUAL -1)
      set(failures "${failures}\n  the built manual does not name ${DOCDIR}/${file}")
    endif()
  endforeach()
endif()
if(failures)
  message(FATAL_ERROR "the manuals do not each speak of their own host:${failures}")
endif()
message(STATUS "both manuals speak of their own host")
