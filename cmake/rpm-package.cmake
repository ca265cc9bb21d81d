# What Fedora, openSUSE and RHEL get: `cpack -G RPM` makes
# elapsed-X.Y.Z-1.ARCH.rpm, with the same files as the Debian package; the
# copyright file, which holds the licence, is marked as the licence.
if(CMAKE_CROSSCOMPILING AND NOT ELAPSED_RPM_ARCH)
  return()
endif()
if(NOT ELAPSED_RPM_ARCH)
  set(ELAPSED_RPM_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_RPM_PACKAGE_ARCHITECTURE ${ELAPSED_RPM_ARCH})
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Productivity")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_URL "${PROJECT_HOMEPAGE_URL}")

# The changelog: the Debian changelog's last entry, in RPM's form.
file(STRINGS ${PROJECT_SOURCE_DIR}/changelog lines)
set(entry "* ${ELAPSED_DATE_RPM} ${CPACK_PACKAGE_CONTACT} - ${PROJECT_VERSION}-1\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^ -- ")
    break()
  elseif(line MATCHES "^  \\* (.*)")
    string(APPEND entry "- ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^    (.*)")
    string(APPEND entry "  ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
elapsed_write(${PROJECT_BINARY_DIR}/rpm-changelog "${entry}")
set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm-changelog)

set(CPACK_RPM_USER_FILELIST
  "%doc %{_datadir}/doc/elapsed/changelog.gz"
  "%license %{_datadir}/doc/elapsed/copyright")
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1 /usr/share/doc)
# The same package from every build: no build host or time stamped in, file
# times no later than the release day, and no post-install step of rpm's
# own (its strip is this machine's and knows no other processor).
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${CPACK_PACKAGE_CONTACT}
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _build_id_links none
%global __os_install_post %{nil}
%global debug_package %{nil}")
