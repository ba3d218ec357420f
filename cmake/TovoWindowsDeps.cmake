# The whole program's Windows build (cross build with cmake/mingw-w64-posix.cmake and
# TOVO_ENGINE_ONLY off) links the static MinGW-w64 builds of Qt base, curl (OpenSSL,
# libssh2), libzip, OpenSSL, libssh2 and ISA-L that scripts/windows-deps makes from Debian's
# source packages. Their prefixes come in TOVO_WINDOWS_DEPS or, when that is empty, from the
# script's cache.
set(TOVO_WINDOWS_DEPS "" CACHE STRING "Prefixes of the Windows libraries (scripts/windows-deps)")
if(NOT TOVO_WINDOWS_DEPS)
    execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/windows-deps --check
                    OUTPUT_VARIABLE deps RESULT_VARIABLE built OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT built EQUAL 0)
        message(FATAL_ERROR "The Windows libraries are not built yet: run scripts/windows-deps "
                            "(about 25 minutes on two cores the first time), or configure with "
                            "-DTOVO_ENGINE_ONLY=ON for the Qt-free layers alone.")
    endif()
    set(TOVO_WINDOWS_DEPS "${deps}" CACHE STRING "Prefixes of the Windows libraries (scripts/windows-deps)" FORCE)
endif()
# What an earlier configuration found outside these prefixes (an OpenSSL or curl folder of
# the cache that a newer build has replaced) is looked for again.
foreach(found CURL_DIR OPENSSL_INCLUDE_DIR LIB_EAY SSL_EAY)
    if(DEFINED CACHE{${found}})
        set(inside FALSE)
        foreach(prefix IN LISTS TOVO_WINDOWS_DEPS)
            string(FIND "$CACHE{${found}}" "${prefix}/" at)
            if(at EQUAL 0)
                set(inside TRUE)
            endif()
        endforeach()
        if(NOT inside)
            unset(${found} CACHE)
        endif()
    endif()
endforeach()
list(APPEND CMAKE_FIND_ROOT_PATH ${TOVO_WINDOWS_DEPS})
list(APPEND CMAKE_PREFIX_PATH ${TOVO_WINDOWS_DEPS})

# moc, rcc and uic are the host's: Debian's own Qt of the same version.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
# Static libraries only: Debian's MinGW zlib, not its DLL's import library; libssl.a and
# libcrypto.a.
set(ZLIB_LIBRARY /usr/x86_64-w64-mingw32/lib/libz.a CACHE FILEPATH "")
set(ZLIB_INCLUDE_DIR /usr/x86_64-w64-mingw32/include CACHE PATH "")
set(OPENSSL_USE_STATIC_LIBS TRUE)

# curl's target names libssh2 by its file, after libcrypto, which libssh2 needs: a static
# link takes from an archive only what is missing when it reaches it, so libcrypto would
# come too early. libssh2 becomes a target of its own that links libcrypto, zlib and the
# Windows socket and crypto libraries after itself. Called once curl and OpenSSL are found.
function(tovo_link_curl_libssh2)
    get_target_property(links CURL::libcurl INTERFACE_LINK_LIBRARIES)
    list(FILTER links INCLUDE REGEX "/libssh2\\.a$")
    if(NOT links)
        message(FATAL_ERROR "The Windows curl (${CURL_DIR}) links no libssh2, so it has no "
                            "SFTP: run scripts/windows-deps again.")
    endif()
    add_library(tovo_libssh2 STATIC IMPORTED)
    set_target_properties(tovo_libssh2 PROPERTIES
        IMPORTED_LOCATION "${links}"
        INTERFACE_LINK_LIBRARIES "OpenSSL::Crypto;ZLIB::ZLIB;ws2_32;crypt32;bcrypt")
    get_target_property(links CURL::libcurl INTERFACE_LINK_LIBRARIES)
    list(TRANSFORM links REPLACE "^.*/libssh2\\.a$" "$<LINK_ONLY:tovo_libssh2>")
    set_target_properties(CURL::libcurl PROPERTIES INTERFACE_LINK_LIBRARIES "${links}")
endfunction()
