# What a Debian system needs beyond the programs (the manual page, the AppStream metadata, the
# package's documents) and the package itself: `cmake --build build --target package` makes
# veltrano_<version>_<arch>.deb with CPack, its dependencies found by dpkg-shlibdeps.
include(GNUInstallDirs)

set(VELTRANO_MAINTAINER "The Veltrano developers <veltrano@example.org>"
    CACHE STRING "The package's maintainer, name and address")
set(VELTRANO_PACKAGE_VERSION ${PROJECT_VERSION})
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)

# Installed directories are 0755 whatever the umask of the build: a package's must be.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual page is made from the program's own --help and --version, so it cannot disagree
# with them; the locale and the tag encoding are fixed, so that the default code page the help
# names is the same on every build machine.
if(VELTRANO_BUILD_CLI)
    find_program(HELP2MAN help2man)
    find_program(GZIP gzip)
    if(HELP2MAN AND GZIP)
        set(man_page ${PROJECT_BINARY_DIR}/cli/veltrano-cli.1)
        add_custom_command(OUTPUT ${man_page} ${man_page}.gz
            COMMAND ${CMAKE_COMMAND} -E env --unset=VELTRANO_TAG_ENCODING --unset=LANG
                --unset=LC_CTYPE LC_ALL=C.UTF-8
                ${HELP2MAN} --no-info --no-discard-stderr
                "--name=bring the names of MP3 files and their ID3v1 tags into line"
                --section=1 --include=${packaging}/veltrano-cli.h2m --output=${man_page}
                $<TARGET_FILE:veltrano-cli>
            COMMAND ${GZIP} -9nf -k ${man_page}
            DEPENDS veltrano-cli ${packaging}/veltrano-cli.h2m
            COMMENT "Making the manual page veltrano-cli.1 with help2man"
            VERBATIM)
        add_custom_target(veltrano-cli-man ALL DEPENDS ${man_page} ${man_page}.gz)
        install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    else()
        message(WARNING "help2man or gzip not found: no manual page (scripts/install-packages "
            "installs help2man)")
    endif()
endif()

if(VELTRANO_BUILD_UI)
    # The window takes no arguments, so its page is written by hand.
    configure_file(${packaging}/veltrano.1.in ${generated}/veltrano.1 @ONLY)
    find_program(GZIP gzip)
    if(GZIP)
        add_custom_command(OUTPUT ${generated}/veltrano.1.gz
            COMMAND ${GZIP} -9nf -k ${generated}/veltrano.1
            DEPENDS ${generated}/veltrano.1
            VERBATIM)
        add_custom_target(veltrano-man ALL DEPENDS ${generated}/veltrano.1.gz)
        install(FILES ${generated}/veltrano.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
    configure_file(${packaging}/org.veltrano.Veltrano.metainfo.xml.in ${generated}/org.veltrano.Veltrano.metainfo.xml @ONLY)
    install(FILES ${generated}/org.veltrano.Veltrano.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# The documents every Debian package carries: its copyright and its changelog (compressed).
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
find_program(GZIP gzip)
if(GZIP)
    add_custom_command(OUTPUT ${generated}/changelog.gz
        COMMAND ${GZIP} -9nf -k ${generated}/changelog
        DEPENDS ${generated}/changelog
        VERBATIM)
    add_custom_target(veltrano-changelog ALL DEPENDS ${generated}/changelog.gz)
    install(FILES ${generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrano)
endif()
install(FILES ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrano)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrano)
set(CPACK_PACKAGE_VERSION ${VELTRANO_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELTRANO_MAINTAINER})
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELTRANO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The first line is the synopsis; CPack indents the rest as Debian's extended description.
# The first line is the synopsis; CPack indents the rest as Debian's extended description. No
# semicolon or double quote: CMake would take them for its own.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "bring the names of MP3 files and their ID3v1 tags into line
Veltrano works on one directory tree at a time, in either of two directions.
Tag to name renames every MP3 file after the artist and title in its ID3v1
tag. Name to tag cuts artist and title out of each file name at a separator
and writes them into the file's ID3v1 tag.
.
The package holds the window (veltrano) and the command line (veltrano-cli),
which previews a run, journals it so that it can be undone, and can go on past
the files it cannot convert.")
include(CPack)
