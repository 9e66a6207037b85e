# quillaby_man_page(PAGE SOURCE): the manual page PAGE (such as quillaby.1) made
# from its scdoc SOURCE and installed compressed, as Debian's manual pages are,
# in the section that PAGE's last part names. Without scdoc there is no page
# and a warning says so.
function(quillaby_man_page page source)
    find_program(SCDOC scdoc)
    if(NOT SCDOC)
        message(WARNING "scdoc not found (Debian package scdoc): no manual page ${page}")
        return()
    endif()
    string(REGEX REPLACE "^.*\\.([^.]+)$" "\\1" section ${page})
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${page})
    add_custom_command(OUTPUT ${out}
        COMMAND ${SCDOC} < ${source} > ${out}
        DEPENDS ${source}
        COMMENT "Making the manual page ${page}"
        VERBATIM)
    add_custom_command(OUTPUT ${out}.gz
        COMMAND gzip -9 -n -c ${out} > ${out}.gz
        DEPENDS ${out}
        COMMENT "Compressing the manual page ${page}")
    add_custom_target(${page}-man ALL DEPENDS ${out} ${out}.gz)
    install(FILES ${out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
