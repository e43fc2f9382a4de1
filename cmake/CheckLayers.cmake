# cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake: fails when a file of engine/, ui/ or cli/
# reaches past its layer: an OS header or an OS #ifdef outside a platform/ folder, or Qt in the
# engine.
set(os_include "#[ \t]*include[ \t]*<(unistd|fcntl|dirent|spawn|iconv|windows|io|direct)\\.h>|#[ \t]*include[ \t]*<sys/")
set(os_ifdef "#[ \t]*if(def)?[ \t]+.*(_WIN32|__linux__|__unix__|__APPLE__)")
set(failures "")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/engine/*.h ${SOURCE_DIR}/engine/*.cpp
    ${SOURCE_DIR}/ui/*.h ${SOURCE_DIR}/ui/*.cpp
    ${SOURCE_DIR}/cli/*.h ${SOURCE_DIR}/cli/*.cpp)
foreach(source IN LISTS sources)
    if(source MATCHES "/platform/")
        continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} hits REGEX "${os_include}|${os_ifdef}")
    foreach(hit IN LISTS hits)
        string(APPEND failures "  ${source}: ${hit}\n")
    endforeach()
    if(source MATCHES "^engine/")
        file(STRINGS ${SOURCE_DIR}/${source} hits REGEX "#[ \t]*include[ \t]*<Q")
        foreach(hit IN LISTS hits)
            string(APPEND failures "  ${source}: ${hit} (the engine links no Qt)\n")
        endforeach()
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "Outside the platform folders:\n${failures}")
endif()
list(LENGTH sources count)
message(STATUS "Layers hold in ${count} files")
