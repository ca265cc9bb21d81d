# What a Linux system gets: the program, its manual page, and where it is
# Debian's (ELAPSED_DEBIAN_FILES) its copyright file and changelog, installed,
# or packaged with `cpack -G DEB` (not from a cross build, whose package
# would be labelled with this machine's architecture). The RPM recipe and the
# PKGBUILD turn Debian's files off and ship the licence as their
# distributions do.
option(ELAPSED_DEBIAN_FILES "Install the copyright file and changelog as a Debian package has them" ON)

# The manual page and the changelog, compressed as Debian wants them, with no
# name or time stamped in.
include(GNUInstallDirs)
foreach(doc elapsed.1 changelog)
  add_custom_command(OUTPUT ${doc}.gz
    COMMAND sh -c "gzip -9n <\"$1\" >\"$2\"" sh ${PROJECT_SOURCE_DIR}/${doc} ${doc}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/${doc} VERBATIM)
endforeach()
add_custom_target(elapsed_docs ALL DEPENDS elapsed.1.gz changelog.gz)

# The licence as a machine-readable Debian copyright file.
set(licence "${ELAPSED_LICENCE}")
string(STRIP "${licence}" licence)
string(REPLACE "\n" "\n " licence " ${licence}")
string(REPLACE "\n \n" "\n .\n" licence "${licence}")
# The static program's package tells what is linked into the program: the
# GNU C Library and GCC's runtime libraries, their licences, and the Debian
# sources they were built from (Built-Using, as policy asks where a licence
# wants the sources kept, which CPack writes on Source's line: it takes no
# field of our own).
set(static_copyright "")
if(ELAPSED_STATIC)
  set(static_sources "")
  if(ELAPSED_LINKED_SOURCES)
    set(static_sources " They were built from the Debian source packages\n ${ELAPSED_LINKED_SOURCES}, as\n Built-Using says; their sources are there.")
    set(CPACK_DEBIAN_PACKAGE_SOURCE "elapsed\nBuilt-Using: ${ELAPSED_LINKED_SOURCES}")
  endif()
  set(static_copyright "
Files: usr/bin/elapsed
Copyright: ${ELAPSED_COPYRIGHT}
 Free Software Foundation, Inc. and others (the GNU C Library, GCC's runtime libraries)
License: Expat and LGPL-2.1+ and GPL-3+ with GCC-exception-3.1 exception
Comment: The program is statically linked: it holds parts of the GNU C
 Library (LGPL-2.1+) and of GCC's runtime libraries, libstdc++ and libgcc
 (GPL-3+ with the GCC Runtime Library Exception 3.1, which lets the program
 be given under any terms).${static_sources}

License: LGPL-2.1+
 This library is free software; you can redistribute it and/or modify it
 under the terms of the GNU Lesser General Public License as published by
 the Free Software Foundation; either version 2.1 of the License, or (at
 your option) any later version.
 .
 On Debian systems, the complete text of the GNU Lesser General Public
 License version 2.1 can be found in /usr/share/common-licenses/LGPL-2.1.

License: GPL-3+ with GCC-exception-3.1 exception
 GCC's runtime libraries are free software; you can redistribute them
 and/or modify them under the terms of the GNU General Public License as
 published by the Free Software Foundation; either version 3, or (at your
 option) any later version. Under the GCC Runtime Library Exception,
 version 3.1, a program that they are linked into may be given under terms
 of its own choice.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 3 can be found in /usr/share/common-licenses/GPL-3.
")
endif()
elapsed_write(${PROJECT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: elapsed
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}
Source: ${ELAPSED_SOURCE_URL}

Files: *
Copyright: ${ELAPSED_COPYRIGHT}
License: Expat
${licence}
${static_copyright}")
set(ELAPSED_COPYRIGHT_FILE ${PROJECT_BINARY_DIR}/copyright)
include(${CMAKE_CURRENT_LIST_DIR}/debian-source.cmake)

# lintian takes a static program for what it is not (a static PIE for a
# shared library without its prerequisites) or warns of it: a note that it is
# static on purpose, for a Debian package of one. The tag alone, with no
# context: lintian before 2.111 (Debian 11's) reads no [pointer], and the
# package holds no other file that the tag could be given for.
if(ELAPSED_STATIC)
  set(tag statically-linked-binary)
  if(elapsed_ld_static_pie AND ELAPSED_HARDEN)
    set(tag shared-library-lacks-prerequisites)
  endif()
  elapsed_write(${PROJECT_BINARY_DIR}/lintian/elapsed
"# A static program, so that the package needs no library of any release.
elapsed: ${tag}
")
endif()

# Every installed file, as FILE|FOLDER, the program first; installed.txt
# lists them under the prefix for the tests and the release check. The
# files of Debian's alone are the RPM recipe's to leave out.
set(elapsed_installed
  "elapsed|${CMAKE_INSTALL_BINDIR}"
  "elapsed.1.gz|${CMAKE_INSTALL_MANDIR}/man1")
set(elapsed_debian_files
  "copyright|${CMAKE_INSTALL_DOCDIR}"
  "changelog.gz|${CMAKE_INSTALL_DOCDIR}")
if(ELAPSED_STATIC)
  list(APPEND elapsed_debian_files "lintian/elapsed|${CMAKE_INSTALL_DATADIR}/lintian/overrides")
endif()
set(listed "")
set(entries ${elapsed_installed})
if(ELAPSED_DEBIAN_FILES)
  list(APPEND entries ${elapsed_debian_files})
endif()
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 file)
  list(GET entry 1 folder)
  get_filename_component(name ${file} NAME)
  if(folder STREQUAL CMAKE_INSTALL_BINDIR)
    install(TARGETS elapsed RUNTIME DESTINATION ${folder})
  else()
    install(FILES ${PROJECT_BINARY_DIR}/${file} DESTINATION ${folder})
  endif()
  string(APPEND listed "${folder}/${name}\n")
endforeach()
elapsed_write(${PROJECT_BINARY_DIR}/installed.txt "${listed}")

# A cross build is packaged only for an architecture its toolchain names.
if(CMAKE_CROSSCOMPILING AND NOT ELAPSED_DEB_ARCH)
  return()
endif()
set(CPACK_PACKAGE_DESCRIPTION "${ELAPSED_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ELAPSED_DEB_ARCH})
endif()
if(ELAPSED_STATIC)
  # A static program needs nothing: no Depends at all.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
elseif(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps knows this machine's libraries only: for another
  # processor, what the program needs is read off the program itself when
  # it is packaged.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  file(APPEND ${PROJECT_BINARY_DIR}/CPackOptions.cmake "
set(elapsed_program \"${PROJECT_BINARY_DIR}/elapsed\")
set(elapsed_readelf \"${CMAKE_READELF}\")
include(\"${CMAKE_CURRENT_LIST_DIR}/debian-depends.cmake\")
")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/rpm-package.cmake)
include(CPack)
# The source tarball is the release's alone (release/make.sh: the tracked
# tree and the RPM recipe); without this file CMake makes no package_source,
# which would pack whatever lies in the source folder, builds and all.
file(REMOVE ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake)
