# Settings shared by every target of the project: link cv_common instead of
# repeating flags per folder.
add_library(cv_common INTERFACE)
target_compile_features(cv_common INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(cv_common INTERFACE
    -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
target_compile_definitions(cv_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH
    QT_NO_KEYWORDS
    QT_STRICT_ITERATORS
    _FILE_OFFSET_BITS=64)

# lld links the hundred test programs about three times as fast as the
# default linker, and linking is much of a build's time; without it the
# default linker does the same job.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" CV_HAVE_LLD)
if(CV_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Line tables only: backtraces, perf and sanitizer reports keep file and
# line, while compiling and linking take about a third less time than with
# full debug information.
target_compile_options(cv_common INTERFACE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)

if(CV_SANITIZE)
    target_compile_options(cv_common INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(cv_common INTERFACE -fsanitize=address,undefined)
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# cv_library(<name> <folder sources...>) — one library per subsystem folder.
function(cv_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC cv_common ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    cv_precompile_common_headers(${name})
endfunction()

# Parsing the Qt and standard headers is about half of compiling a source
# file here; each library parses them once into a precompiled header.
set(CV_PCH_CORE_HEADERS
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QString>
    <QStringList> <algorithm> <functional> <memory> <optional>)
set(CV_PCH_WIDGET_HEADERS
    <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit> <QPushButton> <QVBoxLayout> <QWidget>)

function(cv_precompile_common_headers target)
    # A unity build parses the headers once per batch of files anyway; a
    # header of its own per library would cost more than it saves there.
    if(CMAKE_UNITY_BUILD)
        return()
    endif()
    # Plain C++ libraries (the root drive service) see no Qt header.
    get_target_property(libs ${target} LINK_LIBRARIES)
    list(FILTER libs INCLUDE REGEX "^Qt6::|^cv_")
    list(REMOVE_ITEM libs cv_common)
    if(NOT libs)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${CV_PCH_CORE_HEADERS})
    if("Qt6::Widgets" IN_LIST libs)
        target_precompile_headers(${target} PRIVATE ${CV_PCH_WIDGET_HEADERS})
    endif()
endfunction()
