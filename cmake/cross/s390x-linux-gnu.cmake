# IBM Z, big-endian: the plain loops only.
set(QUILLABY_CROSS_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
