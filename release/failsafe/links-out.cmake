# A fault for the failsafe, included by a commit of a scratch clone: the
# release's first configure (of its facts) lays a link among the
# artifacts, to a file of the machine's that the builder can read: whoever
# takes what the build made must take no link.
if(PROJECT_BINARY_DIR MATCHES "/build/release/facts$")
  file(CREATE_LINK /etc/hostname ${PROJECT_BINARY_DIR}/../stage/hostname SYMBOLIC)
endif()
