# cmake -DPROGRAM=<veltrano> -P CheckNoDisplay.cmake: fails unless the window's program, started
# where no display can be reached, says so in one line on standard error and exits with status 1
# (without the check Qt aborts, status 134, after a page about platform plugins).
set(failures "")
# started(<what> <wanted start of the line> [VARIABLE=value...]): the program started without
# any display variable but those given.
function(started what wanted)
    foreach(variable DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM)
        unset(ENV{${variable}})
    endforeach()
    foreach(assignment IN LISTS ARGN)
        string(REGEX MATCH "^([^=]*)=(.*)$" matched "${assignment}")
        set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
    endforeach()
    # Started directly, so that an abort shows as such in status.
    execute_process(COMMAND ${PROGRAM}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
    string(REGEX MATCHALL "\n" ends "${err}")
    list(LENGTH ends lines)
    string(FIND "${err}" "veltrano: ${wanted}" at)
    if(NOT status STREQUAL "1" OR NOT lines EQUAL 1 OR NOT at EQUAL 0 OR NOT out STREQUAL "")
        set(failures "${failures}\n${what}: status ${status}, standard error: ${err}"
            PARENT_SCOPE)
    endif()
endfunction()

started("no display variable" "no display is reachable")
# A display number no X server here listens on.
started("an X display without its socket" "the X display :4711 is not reachable" DISPLAY=:4711)
if(failures)
    message(FATAL_ERROR "Started without a display:${failures}")
endif()
message(STATUS "Started without a display, ${PROGRAM} says so in one line and exits with 1")
