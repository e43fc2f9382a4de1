# cmake -DPROGRAM=<veltrano-cli> -DPAGE=<veltrano-cli.1> -DVERSION=<x.y.z> -P CheckManualPage.cmake:
# fails unless the manual page shows the program's version, every long option its --help lists,
# and the sections added to the help (examples, exit status).
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed: ${status}")
endif()
file(READ ${PAGE} page)
# roff writes a minus sign as \-.
string(REPLACE "\\-" "-" page "${page}")
set(missing "")
string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
list(REMOVE_DUPLICATES options)
foreach(wanted IN LISTS options ITEMS "EXAMPLES" "EXIT STATUS" "veltrano-cli ${VERSION}")
    string(FIND "${page}" "${wanted}" at)
    if(at EQUAL -1)
        list(APPEND missing "${wanted}")
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "${PAGE} lacks: ${missing}")
endif()
list(LENGTH options count)
message(STATUS "${PAGE} shows version ${VERSION} and all ${count} options of --help")
