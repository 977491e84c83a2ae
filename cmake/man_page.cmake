# deskcar_add_man_page(SOURCE SECTION): fills in the version and date of a manual page
# (SOURCE ends in .in), compresses it as Debian wants it (gzip -9n: no name or time stamp, so
# the same page gives the same bytes) and installs it in its section.
function(deskcar_add_man_page source section)
    get_filename_component(name ${source} NAME_WLE)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${name})
    configure_file(${source} ${page} @ONLY)
    add_custom_command(
        OUTPUT ${page}.gz
        COMMAND gzip -9nkf ${page}
        DEPENDS ${page}
        COMMENT "Compressing the manual page ${name}"
        VERBATIM
    )
    add_custom_target(man_${name} ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
