# The Debian package, made by CPack from the install rules (scripts/package):
#
#   cpack -G DEB        (in the build folder)
#
# gives vidlet-converter_<version>_<arch>.deb. Its run-time libraries are worked out by
# dpkg-shlibdeps; FFmpeg is Debian's (the resource folder's ffmpeg.exe links to it).
#
# lintian, as the package check runs it, reports no error and no warning on this package.

set(VIDLET_MAINTAINER "The Vidlet Converter developers <developers@vidlet.example.com>")

# The copyright file in Debian's machine-readable form, its licence text taken from LICENSE:
# the MIT licence, which Debian calls Expat.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/LICENSE")
file(STRINGS "${CMAKE_SOURCE_DIR}/LICENSE" _license_lines)
set(VIDLET_LICENSE_TEXT "")
set(_started OFF)
foreach(_line IN LISTS _license_lines)
    # The terms start after the title and the copyright line.
    if(NOT _started)
        if(_line MATCHES "^Permission is hereby granted")
            set(_started ON)
        else()
            continue()
        endif()
    endif()
    if(_line STREQUAL "")
        string(APPEND VIDLET_LICENSE_TEXT " .\n")
    else()
        string(APPEND VIDLET_LICENSE_TEXT " ${_line}\n")
    endif()
endforeach()
string(REGEX REPLACE "\n$" "" VIDLET_LICENSE_TEXT "${VIDLET_LICENSE_TEXT}")
set(_debian "${CMAKE_BINARY_DIR}/debian")
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in" "${_debian}/copyright" @ONLY)

# The change log, compressed as Debian wants it (gzip -9n: no name, no time stamp).
execute_process(COMMAND date -u -R -d "${VIDLET_RELEASE_DATE}"
    OUTPUT_VARIABLE VIDLET_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in" "${_debian}/changelog" @ONLY)
add_custom_command(OUTPUT "${_debian}/changelog.gz"
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh "${_debian}/changelog" "${_debian}/changelog.gz"
    DEPENDS "${_debian}/changelog"
    COMMENT "Compressing the change log"
    VERBATIM)
add_custom_target(vidlet_debian_docs ALL DEPENDS "${_debian}/changelog.gz")

install(FILES "${_debian}/copyright" "${_debian}/changelog.gz"
    DESTINATION share/doc/vidlet-converter)

set(CPACK_PACKAGE_NAME vidlet-converter)
set(CPACK_PACKAGE_VENDOR "The Vidlet Converter developers")
set(CPACK_PACKAGE_CONTACT "${VIDLET_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video converter for the Vidlet miniature TV sets")
# The lines as they stand in the package (at most 80 characters); an empty line between paragraphs.
set(CPACK_PACKAGE_DESCRIPTION [[
Vidlet Converter prepares video for the Vidlet family of miniature TV sets
(Vidlet Plus, Vidlet Nano and Vidlet Builder) and sets up the playback
options of a device plugged in over USB serial. It converts one file or a
whole folder tree to AVI, fragmented MP4 or RVF with three scaling modes and
optional loudness normalisation, and previews a frame as the chosen model
will show it.

The package holds the window, vidlet-converter, and the command-line
converter vidlet-convert for scripts. All media work is done by FFmpeg.]])
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VIDLET_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: the programs the window and the tool run (FFmpeg; xdg-open
# for Help). Qt's X11 plugin comes with libqt6gui6; on Wayland the window uses XWayland unless
# Qt's Wayland plugin is there.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)
