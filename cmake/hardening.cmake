# The hardening a Debian package carries, for every build of the Linux
# program (so that the tests and the benchmark run the binary the
# package ships): position-independent code and executables, the stack
# protector, fortified calls of the C library, and relocations read-only
# and bound at start (RELRO with BINDNOW). Build paths are mapped away, so
# that the same tree builds the same bytes in any folder.
#
# The Linux program links the C++ run-time and its support library
# statically and the C library dynamically: a run then spends no time in
# the loader relocating libstdc++ (most of a short run's instructions
# otherwise), and the package still depends on the C library it needs.
option(DESPACER_HARDENING "Build with the hardening flags of a Debian package" ON)

add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
                    -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)

if(DESPACER_HARDENING AND NOT WIN32)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # The fortified calls need the optimiser, and would hide faults from
  # the sanitizers' own checks.
  if(NOT DESPACER_SANITIZE AND NOT DESPACER_FUZZ)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

# Applied to the program itself, once it is defined.
function(despacer_link_runtime target)
  if(WIN32)
    # No time stamp in the PE header: the same tree, the same bytes.
    target_link_options(${target} PRIVATE LINKER:--no-insert-timestamp)
  elseif(NOT DESPACER_SANITIZE AND NOT DESPACER_FUZZ)
    # The sections nothing calls are left out: the static C++ run-time
    # brings in std::random_device with its exception strings (through
    # its copy-on-write string instances), and with it a reference to
    # the C library's arc4random, of version 2.36, that the program never
    # makes; without it the program needs the C library of 2.35
    # (Debian 12, Ubuntu 22.04). The compiler driver names the
    # mathematics library on every C++ link; the program calls nothing
    # of it, and a library that is loaded costs every start its mapping
    # and relocation: --as-needed leaves it out.
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--gc-sections
                        LINKER:--as-needed)
  endif()
endfunction()
