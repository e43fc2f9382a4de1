# CPack runs this after installing each package's files into its staging directory: strips the
# programs as Debian's own packages are stripped (dh_strip), the symbol tables and the compiler's
# .comment and .note sections gone, the build ID kept.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
list(FILTER staged INCLUDE REGEX "/usr/bin/[^/]*$")
foreach(program IN LISTS staged)
    execute_process(
        COMMAND ${CPACK_VELTRANO_STRIP} --remove-section=.comment --remove-section=.note
            ${program}
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
