# cmake -DBUILD_DIR=<build tree> -DPREFIX=<empty directory> -DPROGRAMS=<name;...> -P
# CheckInstall.cmake: installs the build tree into PREFIX and fails unless every program named
# lands in its bin/ directory, side by side (they find their settings file beside themselves).
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed: ${status}")
endif()
set(missing "")
foreach(program IN LISTS PROGRAMS)
    if(NOT EXISTS ${PREFIX}/bin/${program})
        list(APPEND missing ${program})
    endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
if(missing)
    message(FATAL_ERROR "Not installed in bin/: ${missing}")
endif()
message(STATUS "Installed side by side in bin/: ${PROGRAMS}")
