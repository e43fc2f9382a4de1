# Debian's hardening flags, as dpkg-buildflags gives them with every hardening feature on:
# fortified C library calls, the stack protector, read-only relocations and immediate binding
# (PIE is the compiler's own default). Every program of a Linux build gets them, the packaged
# ones included; optimisation and debug information stay the build type's. Left out of a
# sanitizer build (the sanitizers check the same calls their own way) and where dpkg-buildflags
# is missing.
option(VELTRANO_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
if(VELTRANO_HARDENING AND NOT VELTRANO_SANITIZE AND NOT VELTRANO_SANITIZE_THREADS AND NOT WIN32)
    find_program(DPKG_BUILDFLAGS dpkg-buildflags)
    if(DPKG_BUILDFLAGS)
        foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
            execute_process(
                COMMAND ${CMAKE_COMMAND} -E env
                    "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all"
                    "DEB_CXXFLAGS_MAINT_STRIP=-g -O2" ${DPKG_BUILDFLAGS} --get ${kind}
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
            separate_arguments(hardening_${kind} UNIX_COMMAND "${flags}")
        endforeach()
        # _FORTIFY_SOURCE needs the optimiser, and says so in a warning without it.
        add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${hardening_CPPFLAGS}>"
            ${hardening_CXXFLAGS})
        add_link_options(${hardening_LDFLAGS})
        string(JOIN " " shown ${hardening_CPPFLAGS} ${hardening_CXXFLAGS} ${hardening_LDFLAGS})
        message(STATUS "Debian's hardening flags: ${shown}")
    else()
        message(STATUS "dpkg-buildflags not found: built without Debian's hardening flags")
    endif()
endif()
