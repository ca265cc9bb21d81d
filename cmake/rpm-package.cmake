# What Fedora, openSUSE and RHEL get: elapsed.spec, made here from
# elapsed.spec.in and the project's facts, which the release puts into the
# source tarball, so that `rpmbuild -ta` builds the RPM and the source RPM
# from it. The release's RPMs come from the same spec, for each architecture
# that cmake/architectures.cmake names an RPM architecture for.
# The changelog: the Debian changelog's last entry, in RPM's form.
file(STRINGS ${PROJECT_SOURCE_DIR}/changelog lines)
set(rpm_changelog "* ${ELAPSED_DATE_RPM} ${CPACK_PACKAGE_CONTACT} - ${PROJECT_VERSION}-1")
foreach(line IN LISTS lines)
  if(line MATCHES "^ -- ")
    break()
  elseif(line MATCHES "^  \\* (.*)")
    string(APPEND rpm_changelog "\n- ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^    (.*)")
    string(APPEND rpm_changelog "\n  ${CMAKE_MATCH_1}")
  endif()
endforeach()
# The files: those that every build installs, the licence and the changelog
# marked as such, and the package's own folder of documents.
set(rpm_files "%dir %{_prefix}/${CMAKE_INSTALL_DOCDIR}")
foreach(entry IN LISTS elapsed_installed)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 file)
  list(GET entry 1 folder)
  set(mark "")
  if(file STREQUAL "copyright")
    set(mark "%license ")
  elseif(file MATCHES "^changelog")
    set(mark "%doc ")
  endif()
  string(APPEND rpm_files "\n${mark}%{_prefix}/${folder}/${file}")
endforeach()
file(READ ${CMAKE_CURRENT_LIST_DIR}/elapsed.spec.in spec)
string(CONFIGURE "${spec}" spec @ONLY)
elapsed_write(${PROJECT_BINARY_DIR}/rpm/elapsed.spec "${spec}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/elapsed.spec.in ${PROJECT_SOURCE_DIR}/changelog)

# Arch's PKGBUILD, from PKGBUILD.in and the same facts; release/make.sh puts
# the source tarball's SHA-256 where this leaves its mark.
set(elapsed_source_sha256 SOURCE_SHA256)
# Its processors are those the table makes RPMs for: Arch's names are RPM's.
include(${CMAKE_CURRENT_LIST_DIR}/architectures.cmake)
set(elapsed_pkgbuild_arch "")
foreach(row IN LISTS ELAPSED_ARCHITECTURES)
  string(REGEX REPLACE "\\|.*" "" deb "${row}")
  elapsed_architecture(${deb})
  if(NOT ELAPSED_ARCH_RPM STREQUAL "-")
    string(APPEND elapsed_pkgbuild_arch " '${ELAPSED_ARCH_RPM}'")
  endif()
endforeach()
string(STRIP "${elapsed_pkgbuild_arch}" elapsed_pkgbuild_arch)
file(READ ${CMAKE_CURRENT_LIST_DIR}/PKGBUILD.in pkgbuild)
string(CONFIGURE "${pkgbuild}" pkgbuild @ONLY)
elapsed_write(${PROJECT_BINARY_DIR}/arch/PKGBUILD "${pkgbuild}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/PKGBUILD.in)
