# Cross-building for Linux on another processor with Debian's cross compiler
# for it (g++-<processor>-linux-gnu), its libraries under /usr/<triplet>, and
# the programs run by qemu-user. The file that includes this one sets
# QUILLABY_CROSS_PROCESSOR (aarch64, s390x).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QUILLABY_CROSS_PROCESSOR})
set(_triplet ${QUILLABY_CROSS_PROCESSOR}-linux-gnu)
set(CMAKE_C_COMPILER ${_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${_triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Test programs, the listing of Google Test's cases at build time included,
# run under qemu-user with the target's libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${QUILLABY_CROSS_PROCESSOR} -L /usr/${_triplet})
