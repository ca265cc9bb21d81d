# Empties the folder DIR, or makes it: cmake -DDIR=... -P scratch.cmake
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
