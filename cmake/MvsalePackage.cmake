# Installation into /usr and the Debian package (scripts/package.sh).
#
# Only the packaged build (MVSALE_PACKAGED=ON) installs anything: it keeps its
# program folder under the user's data folder, so the files below are all it
# puts into the system.
include(GNUInstallDirs)

# The release date AppStream shows: the date of the commit built, so that two
# builds of one commit make the same package.
execute_process(COMMAND git log -1 --format=%cs WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE MVSALE_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT MVSALE_RELEASE_DATE)
  string(TIMESTAMP MVSALE_RELEASE_DATE "%Y-%m-%d" UTC)
endif()
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/cn.movanta.mvsale.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/cn.movanta.mvsale.metainfo.xml @ONLY)

install(TARGETS mvsale RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/cn.movanta.mvsale.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/cn.movanta.mvsale.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/mvsale.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mvsale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Movanta)
set(CPACK_PACKAGE_CONTACT "Movanta <service@movanta.cn>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Movanta商业送货单打印软件 - delivery notes, reports and receivables")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop program for small trading businesses that deliver goods against delivery notes: goods,
customers and employees, notes printed on pre-printed forms through templates the user can
redesign, period reports, summaries and receivables statements. Single-user edition on SQLite,
network edition on PostgreSQL.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # mvsale_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE http://www.movanta.cn)
# The libraries the program links come from dpkg-shlibdeps; what it loads at
# run time is named here: the Qt database drivers of the two editions and the
# Chinese fonts the windows and printouts ask for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, fonts-noto-cjk")
# A browser and a mail program for the help menu come through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql")
include(CPack)
