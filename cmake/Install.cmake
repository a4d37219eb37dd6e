# Installing the game like any Linux game: `make install` (cmake --install) and the Debian package
# (`make package`, CPack's DEB generator). Under the prefix (/usr for the package):
#   games/ropepose                              the program; finds its files in ../share/ropepose
#   share/ropepose/                             build list, scenes, templates, tuning, poses, sounds
#   share/applications/game.ropepose.ropepose.desktop
#   share/icons/hicolor/NxN/apps/game.ropepose.ropepose.png      N = 48, 64, 128, 256, 512
#   share/metainfo/game.ropepose.ropepose.metainfo.xml           AppStream
#   share/man/man6/ropepose.6.gz                 made from the program's own option table
#   share/doc/ropepose/copyright, changelog.gz
include(GNUInstallDirs)
set(RP_APP_ID game.ropepose.ropepose)
set(RP_DIST ${ROPEPOSE_ROOT}/dist)
set(RP_GEN ${CMAKE_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${RP_GEN})
set(ROPEPOSE_VERSION ${PROJECT_VERSION})
configure_file(${RP_DIST}/${RP_APP_ID}.metainfo.xml.in ${RP_GEN}/${RP_APP_ID}.metainfo.xml @ONLY)
configure_file(${RP_DIST}/changelog.in ${RP_GEN}/changelog @ONLY)

set(RP_ICON_SIZES 48 64 128 256 512)
set(RP_ICONS)
foreach(n ${RP_ICON_SIZES})
  list(APPEND RP_ICONS ${RP_GEN}/icons/${n}x${n}/apps/${RP_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${RP_ICONS}
  COMMAND /usr/bin/python3 ${ROPEPOSE_ROOT}/scripts/web-icons.py --hicolor ${RP_GEN}/icons ${RP_APP_ID}
  DEPENDS ${ROPEPOSE_ROOT}/scripts/web-icons.py VERBATIM)
# gzip -n: no name or time stamp inside, so the same sources give the same package.
add_custom_command(OUTPUT ${RP_GEN}/ropepose.6.gz
  COMMAND sh -c "\"$1\" --man-page > \"$2\" && gzip -9nf \"$2\"" sh $<TARGET_FILE:ropepose> ${RP_GEN}/ropepose.6
  DEPENDS ropepose VERBATIM)
add_custom_command(OUTPUT ${RP_GEN}/changelog.gz
  COMMAND gzip -9nkf ${RP_GEN}/changelog
  DEPENDS ${RP_GEN}/changelog ${RP_DIST}/changelog.in VERBATIM)
add_custom_target(ropepose_dist ALL DEPENDS ${RP_ICONS} ${RP_GEN}/ropepose.6.gz ${RP_GEN}/changelog.gz)

# Read-only relocations resolved at start, as Debian hardens its programs.
target_link_options(ropepose PRIVATE LINKER:-z,relro LINKER:-z,now)
# Debian keeps games in games/ (on the default PATH, /usr/local/games too).
install(TARGETS ropepose RUNTIME DESTINATION games)
install(DIRECTORY ${ROPEPOSE_ROOT}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/ropepose)
install(FILES ${RP_DIST}/${RP_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${RP_GEN}/${RP_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(n ${RP_ICON_SIZES})
  install(FILES ${RP_GEN}/icons/${n}x${n}/apps/${RP_APP_ID}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps)
endforeach()
install(FILES ${RP_GEN}/ropepose.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${RP_DIST}/copyright ${RP_GEN}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ropepose)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ropepose developers <dev@ropepose.game>")
set(CPACK_PACKAGE_VENDOR "The ropepose developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D rope-and-winch puzzle game for touch screens")
# CPack puts the summary first and indents these lines; an empty line becomes " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Drag a rope head onto a limb of a rigged character, then press and hold its
winch to reel the rope in. Bring every character into the level's target pose
to win; strain one rope too far against another and a limb tears off.

Played with the mouse or a touch screen; a headless mode runs the game without
a window, for tests and demos.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
include(CPack)
