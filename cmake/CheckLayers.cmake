# cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake: fails when a file of engine/, ui/ or cli/
# reaches past its layer, that is when, outside a platform/ folder, a line that is not a comment
# - includes an OS header or tests an OS macro (_WIN32, __linux__, ...);
# - reads the environment (getenv, qgetenv, qEnvironmentVariable): HOME, XDG_* and APPDATA are
#   one OS's conventions, asked for by the platform layer only;
# - names a directory of a Unix tree ("/proc", "/dev/...", "/home", "~/...");
# - in engine/ or cli/: spells the path separator as '/' or "/", or a path as "/name" (the
#   platform layer's kPathSeparator says it); names that must hold no separator of any OS, as
#   "/\\" does, are fine;
# - uses <filesystem>: the engine and the command line reach files through FileSystem only (the
#   fault tests stand in front of it), the windows through it and Qt;
# - in engine/: includes Qt;
# - anywhere, platform folders too: includes a header of ours by a bare name instead of its
#   library's ("engine/...", "cli/...", "ui/..."), so that no "platform/..." can mean two files
#   (path_separator.h alone is chosen per OS by the include path);
# - anywhere: includes a header of a layer above its own (the engine one of cli/ or ui/, either
#   of those one of the other), or, in engine/ and cli/, closes a cycle of includes between
#   units (a header and its .cpp are one unit: a.cpp including b.h while b.cpp includes a.h is
#   one).
# Lines that begin with // are comments and are not read.
set(os_include "#[ \t]*include[ \t]*<(unistd|fcntl|dirent|spawn|iconv|windows|io|direct|pwd|grp|termios|langinfo|signal|poll|pthread|dlfcn|glob|fnmatch|libgen|mntent|sched|semaphore|syslog|netdb|shlobj|shellapi|winbase|fileapi|knownfolders)\\.h>|#[ \t]*include[ \t]*<(sys|linux|asm|mach)/")
set(os_ifdef "#[ \t]*if(def)?[ \t]+.*(_WIN32|__linux__|__unix__|__APPLE__)")
set(os_environment "(^|[^A-Za-z0-9_])(getenv|secure_getenv|qgetenv|qEnvironmentVariable[A-Za-z]*)[ \t]*\\(")
set(os_directory "\"(/(proc|sys|dev|tmp|etc|home|run|mnt|media|usr|var|opt)(/|\")|~/)")
set(separator_literal "'/'|\"/\"|\"/[A-Za-z]")
set(std_filesystem "#[ \t]*include[ \t]*<filesystem>|std::filesystem")
set(qt_include "#[ \t]*include[ \t]*<Q")
set(bare_include "#[ \t]*include[ \t]*\"(engine/|cli/|ui/|path_separator\\.h\")")

set(failures "")
function(check source regex why)
    file(STRINGS ${SOURCE_DIR}/${source} hits REGEX "${regex}")
    foreach(hit IN LISTS hits)
        if(hit MATCHES "^[ \t]*//")
            continue()
        endif()
        string(STRIP "${hit}" hit)
        string(APPEND failures "  ${source}: ${hit}${why}\n")
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/engine/*.h ${SOURCE_DIR}/engine/*.cpp
    ${SOURCE_DIR}/ui/*.h ${SOURCE_DIR}/ui/*.cpp
    ${SOURCE_DIR}/cli/*.h ${SOURCE_DIR}/cli/*.cpp)
set(units "")
foreach(source IN LISTS sources)
    string(REGEX REPLACE "\\.(h|cpp)$" "" unit "${source}")
    string(MAKE_C_IDENTIFIER "${unit}" unit_id)
    list(APPEND units "${unit}")
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        if(NOT line MATCHES "${bare_include}")
            string(STRIP "${line}" line)
            string(APPEND failures "  ${source}: ${line} (name the header by its library)\n")
        elseif(line MATCHES "\"((engine|cli|ui)/[^\"]*)\\.h\"")
            set(included "${CMAKE_MATCH_1}")
            set(to_layer "${CMAKE_MATCH_2}")
            string(REGEX MATCH "^[a-z]+" from_layer "${source}")
            if(NOT to_layer STREQUAL from_layer AND NOT to_layer STREQUAL "engine")
                string(STRIP "${line}" line)
                string(APPEND failures "  ${source}: ${line} (a layer above ${from_layer}/)\n")
            endif()
            if(NOT included STREQUAL unit AND source MATCHES "^(engine|cli)/")
                list(APPEND includes_${unit_id} "${included}")
                set(included_by_${unit_id}_${included} "${source}")
            endif()
        endif()
    endforeach()
    if(source MATCHES "/platform/" OR source MATCHES "^ui/win32/")
        continue()
    endif()
    check(${source} "${os_include}|${os_ifdef}" "")
    check(${source} "${os_environment}" " (the environment is read by the platform layer)")
    check(${source} "${os_directory}" " (a directory of one OS)")
    if(source MATCHES "^(engine|cli|ui)/")
        check(${source} "${separator_literal}" " (the separator is kPathSeparator)")
    endif()
    check(${source} "${std_filesystem}" " (files are reached through FileSystem)")
    if(source MATCHES "^engine/")
        check(${source} "${qt_include}" " (the engine links no Qt)")
    endif()
endforeach()

# Depth first over the units; a unit met again while it is still being walked closes a cycle.
list(REMOVE_DUPLICATES units)
function(walk unit)
    string(MAKE_C_IDENTIFIER "${unit}" unit_id)
    set_property(GLOBAL PROPERTY state_${unit_id} walking)
    foreach(next IN LISTS includes_${unit_id})
        string(MAKE_C_IDENTIFIER "${next}" next_id)
        get_property(state GLOBAL PROPERTY state_${next_id})
        if(state STREQUAL "walking")
            string(APPEND failures
                "  ${included_by_${unit_id}_${next}}: includes ${next}.h, which leads back to it (a cycle)\n")
        elseif(NOT state STREQUAL "done")
            walk("${next}")
        endif()
    endforeach()
    set_property(GLOBAL PROPERTY state_${unit_id} done)
    set(failures "${failures}" PARENT_SCOPE)
endfunction()
foreach(unit IN LISTS units)
    string(MAKE_C_IDENTIFIER "${unit}" unit_id)
    get_property(state GLOBAL PROPERTY state_${unit_id})
    if(NOT state STREQUAL "done")
        walk("${unit}")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "Past its layer:\n${failures}")
endif()
list(LENGTH sources count)
message(STATUS "Layers hold in ${count} files")
