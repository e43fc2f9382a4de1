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
#   (path_separator.h alone is chosen per OS by the include path).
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
foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        if(NOT line MATCHES "${bare_include}")
            string(STRIP "${line}" line)
            string(APPEND failures "  ${source}: ${line} (name the header by its library)\n")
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

if(failures)
    message(FATAL_ERROR "Outside the platform folders:\n${failures}")
endif()
list(LENGTH sources count)
message(STATUS "Layers hold in ${count} files")
