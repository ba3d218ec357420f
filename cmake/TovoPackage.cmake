# What a Windows installation gets: the two programs, the manual (tovo.chm, docs/help), the
# settings template, Qt's texts in Slovenian in translations/ and the stand-in fonts in
# fonts/, where the programs look for them beside themselves. The stand-ins are Wine's clones of Tahoma (LGPL); a Windows that
# has the font itself uses its own. Wine's clone of MS Sans Serif holds bitmaps only, which
# Windows does not load as a font (Qt's addApplicationFont refuses it there); Windows has
# MS Sans Serif itself. The .qm catalogues are the host's Qt's, of the same version: their
# format does not depend on the platform.
#   cmake --build build-win --target windows_package
# gives build-win/package/, build-win/tovo-<version>-windows-x64.zip and the installer
# build-win/tovo-<major.minor.patch>.msi (installer/make-msi), the programs and the MSI
# signed when TOVO_SIGNING_OPTIONS names a certificate (installer/sign).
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

set(TOVO_INSTALL_INI "" CACHE FILEPATH
    "The maker's install.ini that the MSI installs (empty: install.ini.template)")
set(TOVO_MSI_MANUFACTURER "tovo" CACHE STRING "The maker's name in the MSI")
set(TOVO_SIGNING_OPTIONS "" CACHE STRING
    "installer/sign's options naming the maker's certificate, as a list; empty: unsigned")

set(package ${PROJECT_BINARY_DIR}/package)
set(archive tovo-${PROJECT_VERSION}-windows-x64.zip)
set(msi_version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(msi tovo-${msi_version}.msi)
set(install_ini_option)
if(TOVO_INSTALL_INI)
    set(install_ini_option --install-ini ${TOVO_INSTALL_INI})
endif()
set(sign_programs)
set(sign_msi)
if(TOVO_SIGNING_OPTIONS)
    find_program(TOVO_OSSLSIGNCODE osslsigncode REQUIRED)
    set(sign ${PROJECT_SOURCE_DIR}/installer/sign ${TOVO_SIGNING_OPTIONS})
    set(sign_programs COMMAND ${sign} ${package}/tovo.exe ${package}/VrnMail.exe ${package}/tovo.com)
    set(sign_msi COMMAND ${sign} ${PROJECT_BINARY_DIR}/${msi})
endif()
find_program(TOVO_WIXL wixl)
find_program(TOVO_MSIBUILD msibuild)
if(NOT TOVO_WIXL OR NOT TOVO_MSIBUILD)
    message(FATAL_ERROR "No wixl or msibuild for the MSI (Debian: wixl, msitools)")
endif()
# The programs signed before they are packed, then the MSI itself.
add_custom_target(windows_package
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${package} ${PROJECT_BINARY_DIR}/${archive}
            ${PROJECT_BINARY_DIR}/${msi}
    COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${package} --strip
    ${sign_programs}
    COMMAND ${CMAKE_COMMAND} -E chdir ${package}
            ${CMAKE_COMMAND} -E tar cf ${PROJECT_BINARY_DIR}/${archive} --format=zip .
    COMMAND python3 ${PROJECT_SOURCE_DIR}/installer/make-msi --package ${package}
            --version ${msi_version} --manufacturer ${TOVO_MSI_MANUFACTURER}
            --out ${PROJECT_BINARY_DIR}/${msi} ${install_ini_option}
    ${sign_msi}
    DEPENDS tovo VrnMail tovo_console manual
    COMMENT "The Windows package: ${package}, ${archive} and ${msi}"
    VERBATIM)
