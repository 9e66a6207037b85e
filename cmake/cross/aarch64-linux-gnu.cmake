# arm64, little-endian, with NEON.
set(QUILLABY_CROSS_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
