# Installs the bash completion where bash-completion looks for it, decided
# when installing, so that `cmake --install --prefix DIR` counts. Set before:
# QUILLABY_COMPLETION_FILE (the script), QUILLABY_COMPLETION_DATADIR (the
# data folder relative to the prefix) and QUILLABY_COMPLETIONSDIR (what
# bash-completion's pkg-config file names, empty without it).
#
# bash-completion reads the completions folder under the user's data folder
# (~/.local/share, or XDG_DATA_HOME), and under each folder of XDG_DATA_DIRS
# (/usr/local/share and /usr/share when it is not set). A prefix whose data
# folder is one of them gets the file there; any other prefix gets it in
# bash-completion's own folder, since it would not be found in the prefix.
set(_datadir "${CMAKE_INSTALL_PREFIX}/${QUILLABY_COMPLETION_DATADIR}")
set(_searched "$ENV{XDG_DATA_DIRS}")
if(_searched STREQUAL "")
    set(_searched "/usr/local/share:/usr/share")
endif()
string(REPLACE ":" ";" _searched "${_searched}")
if(NOT "$ENV{XDG_DATA_HOME}" STREQUAL "")
    list(APPEND _searched "$ENV{XDG_DATA_HOME}")
elseif(NOT "$ENV{HOME}" STREQUAL "")
    list(APPEND _searched "$ENV{HOME}/.local/share")
endif()
set(_found FALSE)
foreach(_dir IN LISTS _searched)
    if(NOT _dir STREQUAL "")
        file(REAL_PATH "${_dir}" _dir)
        file(REAL_PATH "${_datadir}" _mine)
        if(_dir STREQUAL _mine)
            set(_found TRUE)
        endif()
    endif()
endforeach()
if(_found)
    set(_destination "${_datadir}/bash-completion/completions")
elseif(NOT QUILLABY_COMPLETIONSDIR STREQUAL "")
    set(_destination "${QUILLABY_COMPLETIONSDIR}")
else()
    set(_destination "/usr/share/bash-completion/completions")
endif()
file(INSTALL DESTINATION "${_destination}" TYPE FILE RENAME quillaby-convert
     FILES "${QUILLABY_COMPLETION_FILE}")
