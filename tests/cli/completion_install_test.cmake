# Installs the build under several prefixes into a scratch folder (DESTDIR)
# and checks that the bash completion lands where bash-completion reads it.
# Usage: cmake -DBUILD=<build folder> -DSCRATCH=<scratch folder> -P completion_install_test.cmake
set(home "${SCRATCH}/home")
# prefix, then the folder the completion must be in, without DESTDIR
set(cases
    "/usr/local|/usr/local/share/bash-completion/completions"
    "${home}/.local|${home}/.local/share/bash-completion/completions"
    "/opt/quillaby|${COMPLETIONSDIR}")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 prefix)
    list(GET case 1 expected)
    file(REMOVE_RECURSE "${SCRATCH}/root")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${SCRATCH}/root HOME=${home}
                --unset=XDG_DATA_HOME --unset=XDG_DATA_DIRS
                ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
        RESULT_VARIABLE failed OUTPUT_QUIET)
    if(failed)
        message(FATAL_ERROR "installing under ${prefix} failed")
    endif()
    if(NOT EXISTS "${SCRATCH}/root${expected}/quillaby-convert")
        file(GLOB_RECURSE found "${SCRATCH}/root/*quillaby-convert")
        message(FATAL_ERROR "prefix ${prefix}: no completion in ${expected}; installed: ${found}")
    endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
