# A fault for the failsafe, included by a commit of a scratch clone: its
# build fails for s390x alone, late, while the other architectures build.
if(ELAPSED_ARCH STREQUAL "s390x")
  add_compile_options(-fno-such-option)
endif()
