# The update site's host name, a build setting (QUILLABY_UPDATE_HOST): a bare
# host name of at most 79 characters, without scheme, port or path. It becomes
# a string in the program, and the program only ever hands https://HOST to the
# desktop to open, so nothing but letters, digits, hyphens and dots gets in.
string(LENGTH "${QUILLABY_UPDATE_HOST}" _quillaby_host_length)
set(_quillaby_label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
if(_quillaby_host_length GREATER 79
   OR NOT QUILLABY_UPDATE_HOST MATCHES "^${_quillaby_label}(\\.${_quillaby_label})*$")
    message(FATAL_ERROR "QUILLABY_UPDATE_HOST must be a bare host name of at most 79 "
                        "characters (letters, digits, hyphens and dots), got \"${QUILLABY_UPDATE_HOST}\"")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/updatesite_config.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/updatesite_config.h @ONLY)
