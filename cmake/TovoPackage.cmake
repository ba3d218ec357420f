# What a Windows installation gets: the two programs, the settings template, Qt's texts in
# Slovenian in translations/ and the stand-in fonts in fonts/, where the programs look for
# them beside themselves. The stand-ins are Wine's clones of Tahoma (LGPL); a Windows that
# has the font itself uses its own. Wine's clone of MS Sans Serif holds bitmaps only, which
# Windows does not load as a font (Qt's addApplicationFont refuses it there); Windows has
# MS Sans Serif itself. The .qm catalogues are the host's Qt's, of the same version: their
# format does not depend on the platform.
#   cmake --build build-win --target windows_package
# gives build-win/package/ and build-win/tovo-<version>-windows-x64.zip.
install(TARGETS tovo VrnMail RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/tovo/install.ini.template DESTINATION .)

set(TOVO_QT_TRANSLATIONS /usr/share/qt6/translations CACHE PATH "Qt's .qm catalogues to ship")
file(GLOB catalogues ${TOVO_QT_TRANSLATIONS}/qt_sl.qm ${TOVO_QT_TRANSLATIONS}/qtbase_sl.qm)
if(NOT catalogues)
    message(FATAL_ERROR "No qt_sl.qm in ${TOVO_QT_TRANSLATIONS} (Debian: qt6-translations-l10n)")
endif()
install(FILES ${catalogues} DESTINATION translations)

set(TOVO_STAND_IN_FONTS /usr/share/wine/fonts CACHE PATH "Wine's font clones to ship")
set(fonts)
foreach(file tahoma.ttf tahomabd.ttf)
    if(NOT EXISTS ${TOVO_STAND_IN_FONTS}/${file})
        message(FATAL_ERROR "No ${file} in ${TOVO_STAND_IN_FONTS} (Debian: fonts-wine)")
    endif()
    list(APPEND fonts ${TOVO_STAND_IN_FONTS}/${file})
endforeach()
install(FILES ${fonts} DESTINATION fonts)

set(package ${PROJECT_BINARY_DIR}/package)
set(archive tovo-${PROJECT_VERSION}-windows-x64.zip)
add_custom_target(windows_package
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${package} ${PROJECT_BINARY_DIR}/${archive}
    COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${package} --strip
    COMMAND ${CMAKE_COMMAND} -E chdir ${package}
            ${CMAKE_COMMAND} -E tar cf ${PROJECT_BINARY_DIR}/${archive} --format=zip .
    DEPENDS tovo VrnMail
    COMMENT "The Windows package: ${package} and ${archive}"
    VERBATIM)
