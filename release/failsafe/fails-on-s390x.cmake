# A fault for the failsafe, included by a commit of a scratch clone: its
# build fails for s390x alone, late, while the other architectures build.
if(ELAPSED_ARCH STREQUAL "s390x")
  add_custom_target(elapsed_fault ALL
    COMMAND ${CMAKE_COMMAND} -E echo "a fault of the failsafe: this commit does not build for s390x"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
