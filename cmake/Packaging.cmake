# What a Debian system needs beyond the programs (the manual pages, the bash completion, the
# AppStream metadata, the packages' documents) and the packages themselves:
# `cmake --build build --target package` makes two with CPack, their dependencies found by
# dpkg-shlibdeps: veltrano-cli_<version>_<arch>.deb (the command line, install component cli,
# without Qt) and veltrano_<version>_<arch>.deb (the window, component window).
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
# with them. The help names the code page the machine it runs on takes from its locale, and how
# many directories it works on at once; the page, read on other machines, says only that the
# default comes from the locale, and how the number is found.
if(VELTRANO_BUILD_CLI)
    find_program(HELP2MAN help2man)
    find_program(GZIP gzip)
    find_program(SED sed)
    if(HELP2MAN AND GZIP AND SED)
        set(man_page ${PROJECT_BINARY_DIR}/cli/veltrano-cli.1)
        add_custom_command(OUTPUT ${man_page} ${man_page}.gz
            COMMAND ${CMAKE_COMMAND} -E env --unset=VELTRANO_TAG_ENCODING --unset=LANG
                --unset=LC_CTYPE LC_ALL=C.UTF-8
                ${HELP2MAN} --no-info --no-discard-stderr
                "--name=bring the names of MP3 files and their ID3v1 tags into line"
                --section=1 --include=${packaging}/veltrano-cli.h2m --output=${man_page}
                $<TARGET_FILE:veltrano-cli>
            COMMAND ${SED} -i -z -E -e "s/default[[:space:]]+here:[[:space:]]+[^[:space:]]+[[:space:]]+\\(from[[:space:]]+the[[:space:]]+locale\\)/default: from the locale/"
                ${man_page}
            COMMAND ${SED} -i -z -E -e "s/[[:space:]]+\\(here:[[:space:]]+[0-9]+\\)//" ${man_page}
            COMMAND ${GZIP} -9nf -k ${man_page}
            DEPENDS veltrano-cli ${packaging}/veltrano-cli.h2m
            COMMENT "Making the manual page veltrano-cli.1 with help2man"
            VERBATIM)
        add_custom_target(veltrano-cli-man ALL DEPENDS ${man_page} ${man_page}.gz)
        install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
    else()
        message(WARNING "help2man, gzip or sed not found: no manual page "
            "(scripts/install-packages installs help2man)")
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
        install(FILES ${generated}/veltrano.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT window)
    endif()
    configure_file(${packaging}/org.veltrano.Veltrano.metainfo.xml.in
        ${generated}/org.veltrano.Veltrano.metainfo.xml @ONLY)
    install(FILES ${generated}/org.veltrano.Veltrano.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
endif()

# The command line's bash completion, where bash-completion loads it on the first Tab after
# veltrano-cli (also from ~/.local/share for an install there).
if(VELTRANO_BUILD_CLI)
    install(FILES ${packaging}/veltrano-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME veltrano-cli
        COMPONENT cli)
endif()

# The documents every Debian package carries, in /usr/share/doc/<package>: its copyright, its
# changelog and the README (compressed); the window's also the README's pictures.
set(packaged_components "")
if(VELTRANO_BUILD_CLI)
    list(APPEND packaged_components cli)
endif()
if(VELTRANO_BUILD_UI)
    list(APPEND packaged_components window)
endif()
set(cli_package veltrano-cli)
set(window_package veltrano)
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/README.md ${generated}/README.md COPYONLY)
find_program(GZIP gzip)
if(GZIP)
    foreach(document changelog README.md)
        add_custom_command(OUTPUT ${generated}/${document}.gz
            COMMAND ${GZIP} -9nf -k ${generated}/${document}
            DEPENDS ${generated}/${document}
            VERBATIM)
        list(APPEND compressed_documents ${generated}/${document}.gz)
    endforeach()
    add_custom_target(veltrano-documents ALL DEPENDS ${compressed_documents})
endif()
foreach(component IN LISTS packaged_components)
    set(documents ${CMAKE_INSTALL_DATADIR}/doc/${${component}_package})
    install(FILES ${packaging}/copyright DESTINATION ${documents} COMPONENT ${component})
    if(GZIP)
        install(FILES ${compressed_documents} DESTINATION ${documents} COMPONENT ${component})
    endif()
endforeach()
if(VELTRANO_BUILD_UI)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrano
        COMPONENT window FILES_MATCHING PATTERN "*.png")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${packaged_components})
set(CPACK_PACKAGE_NAME veltrano)
set(CPACK_PACKAGE_VERSION ${VELTRANO_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELTRANO_MAINTAINER})
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/StripPrograms.cmake)
set(CPACK_VELTRANO_STRIP ${CMAKE_STRIP})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELTRANO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME ${cli_package})
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME ${window_package})
# The window's layout is measured with Liberation Sans (the wider fonts of a default install
# clip seven of its captions); Qt's own dialogs speak Russian with Qt's translations.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "fonts-liberation | fonts-liberation2, qt6-translations-l10n")
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS ${cli_package})
# The first line is the synopsis; CPack indents the rest as Debian's extended description. No
# semicolon or double quote: CMake would take them for its own.
set(about "Veltrano works on one directory tree at a time, in either of two directions.
Tag to name renames every MP3 file after the artist and title in its ID3v1
tag. Name to tag cuts artist and title out of each file name at a separator
and writes them into the file's ID3v1 tag.")
set(CPACK_DEBIAN_CLI_DESCRIPTION "bring MP3 file names and ID3v1 tags into line (command line)
${about}
.
This package holds the command line, veltrano-cli, which previews a run,
journals it so that it can be undone, and can go on past the files it cannot
convert. It needs no graphical desktop.")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "bring MP3 file names and ID3v1 tags into line (window)
${about}
.
This package holds the window, veltrano, with its menu entry and icons. The
command line is in the package veltrano-cli.")
include(CPack)
