# deskcar_install_desktop_entry(FOLDER APP_ID): installs FOLDER/APP_ID.desktop and its icons,
# FOLDER/icons/APP_ID.svg and FOLDER/icons/<size>/APP_ID.png, where desktops look for them.
# The entry's file name is the application id that the program's window carries.
function(deskcar_install_desktop_entry folder id)
    install(FILES ${folder}/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    install(FILES ${folder}/icons/${id}.svg DESTINATION ${icons}/scalable/apps)
    foreach(size 48x48 64x64 128x128 256x256)
        install(FILES ${folder}/icons/${size}/${id}.png DESTINATION ${icons}/${size}/apps)
    endforeach()
endfunction()
