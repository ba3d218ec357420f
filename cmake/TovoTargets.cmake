# A library of one folder: every .cpp of the folder, the Windows-only *_win.cpp on
# Windows and the *_posix.cpp elsewhere. A folder without sources yet is an interface
# library, so that the targets above it link all the same.
function(tovo_folder_library name)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
    endif()
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    set(cpp_sources ${sources})
    list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
    if(cpp_sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        set(${name}_KIND PUBLIC PARENT_SCOPE)
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        set(${name}_KIND INTERFACE PARENT_SCOPE)
    endif()
endfunction()

# One test executable per tests/<folder>/test_*.cpp, each registered with CTest case by
# case. `main` is the support library that provides main() (gtest, Qt core or Qt GUI).
# A test_*_win.cpp is built for Windows only; the stems listed in TOVO_TESTS_NOT_ON_WINDOWS
# (set before the call) need tools that a Windows build does not have and are left out there.
function(tovo_folder_tests main)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support_*.cpp)
    foreach(test ${tests})
        get_filename_component(stem ${test} NAME_WE)
        if(WIN32 AND stem IN_LIST TOVO_TESTS_NOT_ON_WINDOWS)
            continue()
        elseif(NOT WIN32 AND stem MATCHES "_win$")
            continue()
        endif()
        set(target ${folder}_${stem})
        add_executable(${target} ${test} ${helpers})
        target_link_libraries(${target} PRIVATE ${main} ${ARGN})
        if(main STREQUAL "test_main_plain")
            # Qt-free tests need no moc or uic pass.
            set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
        endif()
        target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        target_compile_definitions(${target} PRIVATE
            TOVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
            TOVO_BINARY_DIR="${PROJECT_BINARY_DIR}"
            TOVO_FIXTURES_DIR="${TOVO_FIXTURES_DIR}")
        gtest_discover_tests(${target}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
    endforeach()
endfunction()

# A library that may use Qt Core alone: every header of Qt Gui and Qt Widgets, also in the
# form <QtWidgets/QWidget> that Qt Core's include folder would otherwise reach, stops its
# compile with an error.
function(tovo_core_only target)
    set(fence ${PROJECT_BINARY_DIR}/core-only-includes)
    if(NOT EXISTS ${fence}/.complete)
        foreach(module Gui Widgets)
            if(NOT TARGET Qt6::${module})
                continue()
            endif()
            get_target_property(folders Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
            foreach(folder ${folders})
                if(folder MATCHES "/Qt${module}$" AND IS_DIRECTORY ${folder})
                    file(GLOB headers RELATIVE ${folder} ${folder}/*)
                    foreach(header ${headers})
                        if(NOT IS_DIRECTORY ${folder}/${header})
                            file(WRITE ${fence}/Qt${module}/${header}
                                 "#error \"a library of Qt Core alone includes a header of Qt ${module}\"\n")
                        endif()
                    endforeach()
                endif()
            endforeach()
        endforeach()
        file(WRITE ${fence}/.complete "")
    endif()
    # Found before Qt's own folders, both as <QWidget> and as <QtWidgets/QWidget>.
    target_include_directories(${target} BEFORE PRIVATE ${fence} ${fence}/QtGui ${fence}/QtWidgets)
endfunction()
