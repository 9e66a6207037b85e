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
# What of the target the cross toolchain lacks (libacl, libattr, iconv's
# character set converters): Debian's packages of them for the target,
# unpacked into the folder that QUILLABY_CROSS_LIBS names (scripts/cross-check.sh
# does that).
set(_run_libs "")
if(DEFINED ENV{QUILLABY_CROSS_LIBS})
    set(_libs $ENV{QUILLABY_CROSS_LIBS})
    list(APPEND CMAKE_FIND_ROOT_PATH ${_libs})
    set(ENV{PKG_CONFIG_LIBDIR} ${_libs}/usr/lib/${_triplet}/pkgconfig)
    set(ENV{PKG_CONFIG_SYSROOT_DIR} ${_libs})
    set(ENV{PKG_CONFIG_ALLOW_SYSTEM_CFLAGS} 1)
    set(_run_libs -E LD_LIBRARY_PATH=${_libs}/usr/lib/${_triplet}
                  -E GCONV_PATH=${_libs}/usr/lib/${_triplet}/gconv)
endif()
# Test programs, the listing of Google Test's cases at build time included,
# run under qemu-user with the target's libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${QUILLABY_CROSS_PROCESSOR} -L /usr/${_triplet} ${_run_libs})
