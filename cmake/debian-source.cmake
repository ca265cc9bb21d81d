# The Debian source package's debian/, made in the build's debian/ from
# cmake/debian/ and the project's facts; the release packs it beside the
# source tarball. Its copyright is the one made from LICENSE (in
# ELAPSED_COPYRIGHT_FILE), its changelog the project's, each version at
# revision ELAPSED_PACKAGE_RELEASE. Where ELAPSED_SIGNING_KEY names the
# release's public key (an armoured file), uscan checks each tarball's
# signature against it.
set(debian_in ${CMAKE_CURRENT_LIST_DIR}/debian)
set(debian_out ${PROJECT_BINARY_DIR}/debian)

# The long description as a control field continues it: each line after a
# space, an empty one as " .".
string(REPLACE "\n" "\n " debian_description " ${ELAPSED_DESCRIPTION}")
string(REPLACE "\n \n" "\n .\n" debian_description "${debian_description}")
set(debian_watch_options "")
if(ELAPSED_SIGNING_KEY)
  set(debian_watch_options "opts=\"pgpsigurlmangle=s/$/.asc/\" \\\n  ")
  file(READ ${ELAPSED_SIGNING_KEY} key)
  elapsed_write(${debian_out}/upstream/signing-key.asc "${key}")
else()
  file(REMOVE ${debian_out}/upstream/signing-key.asc)
endif()
foreach(file control watch upstream/metadata)
  file(READ ${debian_in}/${file}.in text)
  string(CONFIGURE "${text}" text @ONLY)
  elapsed_write(${debian_out}/${file} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian_in}/${file}.in)
endforeach()
foreach(file rules source/format tests/control)
  configure_file(${debian_in}/${file} ${debian_out}/${file} COPYONLY)
endforeach()

file(READ ${PROJECT_SOURCE_DIR}/changelog text)
string(REGEX REPLACE "(^|\n)elapsed \\(([^)]+)\\)" "\\1elapsed (\\2-${ELAPSED_PACKAGE_RELEASE})" text "${text}")
elapsed_write(${debian_out}/changelog "${text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/changelog)
file(READ ${ELAPSED_COPYRIGHT_FILE} text)
elapsed_write(${debian_out}/copyright "${text}")
