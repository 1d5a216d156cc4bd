# `cmake --build <dir> --target format` formats every C++ source of the tree.
find_program(CLANG_FORMAT_EXE NAMES clang-format clang-format-14)
if(CLANG_FORMAT_EXE)
    file(GLOB_RECURSE CV_FORMAT_SOURCES CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/platform/*.[ch]pp ${CMAKE_SOURCE_DIR}/platform/*.h
        ${CMAKE_SOURCE_DIR}/support/*.[ch]pp ${CMAKE_SOURCE_DIR}/support/*.h
        ${CMAKE_SOURCE_DIR}/jobmodel/*.[ch]pp ${CMAKE_SOURCE_DIR}/jobmodel/*.h
        ${CMAKE_SOURCE_DIR}/records/*.[ch]pp ${CMAKE_SOURCE_DIR}/records/*.h
        ${CMAKE_SOURCE_DIR}/archive/*.[ch]pp ${CMAKE_SOURCE_DIR}/archive/*.h
        ${CMAKE_SOURCE_DIR}/net/*.[ch]pp ${CMAKE_SOURCE_DIR}/net/*.h
        ${CMAKE_SOURCE_DIR}/disc/*.[ch]pp ${CMAKE_SOURCE_DIR}/disc/*.h
        ${CMAKE_SOURCE_DIR}/restore/*.[ch]pp ${CMAKE_SOURCE_DIR}/restore/*.h
        ${CMAKE_SOURCE_DIR}/tray/*.[ch]pp ${CMAKE_SOURCE_DIR}/tray/*.h
        ${CMAKE_SOURCE_DIR}/executor/*.[ch]pp ${CMAKE_SOURCE_DIR}/executor/*.h
        ${CMAKE_SOURCE_DIR}/manager/*.[ch]pp ${CMAKE_SOURCE_DIR}/manager/*.h
        ${CMAKE_SOURCE_DIR}/driveaccess/*.[ch]pp ${CMAKE_SOURCE_DIR}/driveaccess/*.h
        ${CMAKE_SOURCE_DIR}/ui/*.[ch]pp ${CMAKE_SOURCE_DIR}/ui/*.h
        ${CMAKE_SOURCE_DIR}/apps/*.[ch]pp ${CMAKE_SOURCE_DIR}/apps/*.h
        ${CMAKE_SOURCE_DIR}/tests/*.[ch]pp ${CMAKE_SOURCE_DIR}/tests/*.h
        ${CMAKE_SOURCE_DIR}/bench/*.[ch]pp)
    add_custom_target(format
        COMMAND ${CLANG_FORMAT_EXE} -i ${CV_FORMAT_SOURCES}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        COMMENT "Formatting sources with clang-format")
endif()
