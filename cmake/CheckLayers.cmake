cmake_minimum_required(VERSION 3.25)
# Which folder's code may include which folder's headers. Run as a test:
#   cmake -DSOURCE_DIR=<repo> -P cmake/CheckLayers.cmake
# Fails with the offending lines when a file includes a header of a folder
# its own folder may not use (docs/architecture.md has the table).
set(lower_logic platform support jobmodel records archive net disc driveaccess)
set(allowed_platform platform)
set(allowed_support support platform)
set(allowed_jobmodel jobmodel support platform)
set(allowed_records records jobmodel support platform)
set(allowed_archive archive records jobmodel support platform)
set(allowed_net net support platform)
set(allowed_driveaccess driveaccess platform)
set(allowed_disc disc driveaccess platform)
set(allowed_ui ui jobmodel support platform)
set(allowed_executor executor ui ${lower_logic})
set(allowed_restore restore ${lower_logic})
set(allowed_manager manager restore ui ${lower_logic})
# The programs: cvexec is the executor's entry point; no other program
# reaches into the executor.
set(allowed_apps apps manager restore ui ${lower_logic})
set(allowed_apps/cvexec apps executor ui ${lower_logic})
# cvtray is the job monitor's entry point; only it uses the monitor's logic.
set(allowed_apps/cvtray apps tray ${lower_logic})

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR not set")
endif()

set(violations "")
foreach(folder platform support jobmodel records archive net driveaccess disc ui executor restore manager apps)
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
    foreach(file IN LISTS files)
        set(rule ${folder})
        if(file MATCHES "^apps/cvexec/")
            set(rule apps/cvexec)
        endif()
        if(file MATCHES "^apps/cvtray/")
            set(rule apps/cvtray)
        endif()
        file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[A-Za-z_]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([A-Za-z_]+)/.*" "\\1" used "${line}")
            if(NOT used IN_LIST allowed_${rule})
                string(APPEND violations "  ${file}: ${line}  (${rule} may not use ${used}/)\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations)
    message(FATAL_ERROR "Includes across the layers:\n${violations}")
endif()
message(STATUS "Layers: every include allowed")
