# How our targets are compiled and linked. Each flag is added only where the
# toolchain takes it, so that the same files build with GCC or Clang, GNU ld
# or lld, and on systems whose linkers know no -z options.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# Every target of ours builds with these and must build without a warning.
add_library(elapsed_warnings INTERFACE)
target_compile_options(elapsed_warnings INTERFACE -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
# clang-tidy, where CMAKE_CXX_CLANG_TIDY asks for it, finds the C library
# of a cross compiler's target by itself, but not that compiler's C++
# library (its own C headers are GCC's, which clang must not read).
if(CMAKE_CXX_CLANG_TIDY AND CMAKE_CROSSCOMPILING)
  # and it reads no response file: the include folders go on the line.
  set(CMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES OFF)
  # The target, which clang would take from the compiler's name but for
  # the driver mode that CMake gives it.
  get_filename_component(compiler ${CMAKE_CXX_COMPILER} NAME)
  if(compiler MATCHES "^(.+)-g\\+\\+")
    list(APPEND CMAKE_CXX_CLANG_TIDY "--extra-arg-before=--target=${CMAKE_MATCH_1}")
  endif()
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    if(dir MATCHES "/c\\+\\+(/|$)" AND NOT dir MATCHES "/backward$")
      list(APPEND CMAKE_CXX_CLANG_TIDY "--extra-arg=-isystem${dir}")
    endif()
  endforeach()
endif()
option(ELAPSED_WERROR "Make a warning in our own code an error (the developers' presets)" OFF)
if(ELAPSED_WERROR)
  target_compile_options(elapsed_warnings INTERFACE -Werror)
endif()

# Adds each compiler flag that the compiler takes.
function(elapsed_compile_flags)
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "elapsed_cxx${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
      add_compile_options(${flag})
    endif()
  endforeach()
endfunction()

# Adds each link flag that the linker takes; a flag may be several words,
# separated by ';' in the argument.
function(elapsed_link_flags)
  foreach(flag IN LISTS ARGN)
    string(REPLACE " " ";" words "${flag}")
    string(MAKE_C_IDENTIFIER "elapsed_ld${flag}" known)
    check_linker_flag(CXX "${words}" ${known})
    if(${known})
      add_link_options(${words})
    endif()
  endforeach()
endfunction()

# Compiled and linked as Debian's build flags would do it.
if(WIN32)
  set(harden_default OFF)
else()
  set(harden_default ON)
endif()
option(ELAPSED_HARDEN "PIE, stack protector, fortified calls, full RELRO" ${harden_default})
if(ELAPSED_HARDEN)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # Our libraries are built as PIC but only ever linked into the program:
  # no function of theirs is replaced at run time, so the compiler may
  # inline one into another.
  elapsed_compile_flags(-fno-semantic-interposition)
  include(CheckPIESupported)
  check_pie_supported()
  # A distribution's own flags come first: where the caller's already say
  # how to protect the stack, fortify or guard branches (as Debian's,
  # Fedora's and Arch's do), nothing is added that could differ from them.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  set(caller " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}} ")
  if(NOT caller MATCHES " -f(no-)?stack-protector")
    elapsed_compile_flags(-fstack-protector-strong)
  endif()
  if(NOT caller MATCHES " -f(no-)?stack-clash-protection")
    elapsed_compile_flags(-fstack-clash-protection)
  endif()
  # Fortification needs the optimiser; without it the C library warns.
  if(NOT caller MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT caller MATCHES " -fcf-protection")
    elapsed_compile_flags(-fcf-protection)
  endif()
  elapsed_link_flags("LINKER:-z,relro LINKER:-z,now")
endif()

option(ELAPSED_STATIC "Link everything into the program, for any Linux" OFF)

# The C++ runtime linked into the program: loading the shared one costs more
# than the whole of a short session. Unused sections are dropped with it.
# On Windows everything is linked in, so that the program needs no DLL but
# the system's own, and the linker stamps no time into it.
option(ELAPSED_STATIC_RUNTIME "Link the C++ runtime into the program" OFF)
if(ELAPSED_STATIC_RUNTIME)
  elapsed_compile_flags(-ffunction-sections)
  # For Windows, GCC would put zeroed data split this way into .data, so that
  # the file would carry the 128 KiB of buffers as zeros.
  if(NOT WIN32)
    elapsed_compile_flags(-fdata-sections)
  endif()
  elapsed_link_flags(LINKER:--gc-sections)
  if(WIN32)
    elapsed_link_flags(-static LINKER:--no-insert-timestamp)
  elseif(NOT ELAPSED_STATIC)  # which links in the runtime anyway, and g++
    # would take these as a request for a dynamic C library
    elapsed_link_flags("-static-libstdc++ -static-libgcc")
  endif()
endif()

# A program that needs nothing of the system it runs on, for any Linux:
# static, and position-independent where the C library allows it, so that
# it keeps its address randomisation and read-only relocations.
if(ELAPSED_STATIC)
  check_linker_flag(CXX -static-pie elapsed_ld_static_pie)
  if(elapsed_ld_static_pie AND ELAPSED_HARDEN)
    # What makes a position-independent program here.
    set(CMAKE_CXX_LINK_OPTIONS_PIE -fPIE -static-pie)
  else()
    set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
    add_link_options(-static)
  endif()
endif()

# A Release program is optimised across our libraries where the toolchain
# can, since each set is a dozen calls between them. Not on Windows, whose
# tests put a model of kernel32 under the program's imports: that has not
# been tried with link-time optimisation.
if(NOT WIN32)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT elapsed_ipo LANGUAGES CXX)
  if(elapsed_ipo)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
  endif()
endif()
