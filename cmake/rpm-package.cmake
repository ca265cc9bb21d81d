# What Fedora, openSUSE and RHEL get: elapsed.spec, made here from
# elapsed.spec.in and the project's facts, which the release puts into the
# source tarball, so that `rpmbuild -ta` builds the RPM and the source RPM
# from it. The release's RPMs come from the same recipe, for each architecture
# that cmake/architectures.cmake names an RPM architecture for.
# The changelog: every entry of the Debian changelog, newest first, in RPM's
# form, each dated and signed as its trailer line says.
file(STRINGS ${PROJECT_SOURCE_DIR}/changelog lines)
set(rpm_changelog "")
set(items "")
foreach(line IN LISTS lines)
  if(line MATCHES "^elapsed \\(([^)]+)\\)")
    set(entry_version "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  \\* (.*)")
    string(APPEND items "\n- ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^    (.*)")
    string(APPEND items "\n  ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ -- (.+)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    if(rpm_changelog)
      string(APPEND rpm_changelog "\n\n")
    endif()
    string(APPEND rpm_changelog "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5} "
      "${CMAKE_MATCH_1} - ${entry_version}-${ELAPSED_PACKAGE_RELEASE}${items}")
    set(items "")
  endif()
endforeach()
if(NOT rpm_changelog)
  message(FATAL_ERROR "rpm-package.cmake: changelog holds no entry with its trailer line")
endif()
# The files: those that every build installs, each under rpm's name for its
# folder, and the manual page however rpm compresses it; Debian's files are
# left out (the recipe builds without them), and the README is the
# package's document, in its own folder of them. (LICENSE is the recipe's
# %license.)
set(rpm_files "%doc README.md")
foreach(entry IN LISTS elapsed_installed)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 file)
  list(GET entry 1 folder)
  if(folder STREQUAL CMAKE_INSTALL_BINDIR)
    set(path "%{_bindir}/${file}")
  elseif(folder MATCHES "^${CMAKE_INSTALL_MANDIR}(/.*)?$")
    set(section "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "\\.gz$" "*" page "${file}")
    set(path "%{_mandir}${section}/${page}")
  else()
    message(FATAL_ERROR "rpm-package.cmake: no rpm folder for ${folder}/${file}")
  endif()
  string(APPEND rpm_files "\n${path}")
endforeach()
# Where the release is signed (ELAPSED_SIGNING_FINGERPRINT), the tarball's
# signature and the key, named for its fingerprint, are sources of the
# recipe, and so in every source RPM; Fedora's %gpgverify checks the tarball
# against them, and an rpm without the macro (as Debian's) builds without
# checking. gnupg2 is required whatever rpm makes the source RPM: its header
# is read where the rebuild may verify.
set(rpm_signature_sources "")
set(rpm_signature_check "")
if(ELAPSED_SIGNING_FINGERPRINT)
  set(rpm_signature_sources "Source1:        ${ELAPSED_SOURCE_URL}/%{name}-%{version}.tar.gz.asc
Source2:        gpgkey-${ELAPSED_SIGNING_FINGERPRINT}.asc
BuildRequires:  gnupg2")
  set(rpm_signature_check
    "%{?gpgverify:%{gpgverify} --keyring='%{SOURCE2}' --signature='%{SOURCE1}' --data='%{SOURCE0}'}")
endif()
file(READ ${CMAKE_CURRENT_LIST_DIR}/elapsed.spec.in spec)
string(CONFIGURE "${spec}" spec @ONLY)
elapsed_write(${PROJECT_BINARY_DIR}/rpm/elapsed.spec "${spec}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/elapsed.spec.in ${PROJECT_SOURCE_DIR}/changelog)

# Arch's PKGBUILD, from PKGBUILD.in and the same facts; release/make.sh puts
# the source tarball's SHA-256 where this leaves its mark.
set(elapsed_source_sha256 SOURCE_SHA256)
# makepkg checks the tarball's signature, where the release is signed,
# against the key that validpgpkeys names.
set(pkgbuild_source "\"$pkgname-$pkgver.tar.gz::${ELAPSED_SOURCE_URL}/$pkgname-$pkgver.tar.gz\"")
set(pkgbuild_sums "'${elapsed_source_sha256}'")
set(pkgbuild_keys "")
if(ELAPSED_SIGNING_FINGERPRINT)
  string(APPEND pkgbuild_source
    "\n        \"$pkgname-$pkgver.tar.gz.asc::${ELAPSED_SOURCE_URL}/$pkgname-$pkgver.tar.gz.asc\"")
  string(APPEND pkgbuild_sums " 'SKIP'")
  set(pkgbuild_keys "\nvalidpgpkeys=('${ELAPSED_SIGNING_FINGERPRINT}')")
endif()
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
