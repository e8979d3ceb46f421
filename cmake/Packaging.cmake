# What `cmake --install` puts under the prefix, and the packages CPack makes
# from the same rules: the native program in the freedesktop layout, packed
# as a .deb; the Windows program alone, packed as a .zip (the cross build's
# tree makes that one). Both take their version from project().
include_guard(DIRECTORY)
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME peekaboo)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A skinned window with see-through holes")
# The project names no maintainer; a packager gives their own address.
set(PEEKABOO_PACKAGE_CONTACT "Peekaboo maintainers <maintainers@peekaboo.invalid>" CACHE STRING
    "The Maintainer of the .deb package")
set(CPACK_PACKAGE_CONTACT "${PEEKABOO_PACKAGE_CONTACT}")

if(PEEKABOO_WINDOWS)
    # The executable carries its resources and links its runtime statically
    # (app/CMakeLists.txt): it is the whole program.
    install(TARGETS peekaboo RUNTIME DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "peekaboo-${PROJECT_VERSION}-win32")
    include(CPack)
    return()
endif()

# The AppStream id, reverse-DNS as AppStream wants; the project owns no
# domain, so this one is ours to keep once published (software centres know
# the program by it).
set(PEEKABOO_APPSTREAM_ID "org.peekaboo.peekaboo")

set(packaging_dir "${CMAKE_BINARY_DIR}/packaging")
set(PEEKABOO_METAINFO_FILE "${packaging_dir}/${PEEKABOO_APPSTREAM_ID}.metainfo.xml")
configure_file("${PROJECT_SOURCE_DIR}/packaging/peekaboo.metainfo.xml.in" "${PEEKABOO_METAINFO_FILE}" @ONLY)

# The manual page, gzipped as Debian keeps manual pages (man reads either).
configure_file("${PROJECT_SOURCE_DIR}/packaging/peekaboo.1.in" "${packaging_dir}/peekaboo.1" @ONLY)
set(PEEKABOO_MAN_PAGE "${packaging_dir}/peekaboo.1.gz")
file(ARCHIVE_CREATE OUTPUT "${PEEKABOO_MAN_PAGE}" PATHS "${packaging_dir}/peekaboo.1"
     FORMAT raw COMPRESSION GZip MTIME 0)

# The MAINICON artwork as the hicolor theme's 32 x 32 application icon.
set(PEEKABOO_ICON_PNG "${packaging_dir}/peekaboo.png")
add_custom_command(
    OUTPUT "${PEEKABOO_ICON_PNG}"
    COMMAND peekaboo_iconpng "${PEEKABOO_ART_DIR}/mainicon.ico" 32 "${PEEKABOO_ICON_PNG}"
    DEPENDS peekaboo_iconpng peekaboo_art "${PEEKABOO_ART_DIR}/mainicon.ico"
    COMMENT "Writing the icon theme's picture of MAINICON"
    VERBATIM)
add_custom_target(peekaboo_icon_png ALL DEPENDS "${PEEKABOO_ICON_PNG}")
add_dependencies(peekaboo_icon_png peekaboo_art)

install(TARGETS peekaboo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# Desktops find the desktop file by the Wayland app id, and the icon by the
# desktop file's Icon key: both are the program's name, peekaboo.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/peekaboo.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PEEKABOO_ICON_PNG}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps")
install(FILES "${PEEKABOO_METAINFO_FILE}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${PEEKABOO_MAN_PAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# Below the summary line, which CPack takes from the summary above.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Peekaboo shows one borderless window that draws all of its own chrome: a
blue gradient title bar with rounded top corners, a close button and thin
blue borders. Its grey body has a face of holes in it that show, and let
clicks through to, whatever lies beneath.")
# The libraries from what the executable links (dpkg-shlibdeps); the font
# the label is drawn in is found through fontconfig, which no library names;
# the X11 backend loads the cursor theme's, RandR's and Xinerama's libraries
# when it needs them (platform/x11/x11_libraries.cpp), so no link names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libxcursor1 (>= 1:1.1.2), libxrandr2 (>= 2:1.5.0), libxinerama1")
include(CPack)
