# The Debian package: cpack -G DEB in a build folder (after building it) packs what
# cmake --install puts under /usr.
set(QOR_PACKAGE_MAINTAINER "qor developers <qor@dravik.invalid>" CACHE STRING
  "The Maintainer of the Debian package, \"Name <e-mail>\"")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "qor developers")
set(CPACK_PACKAGE_CONTACT "${QOR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QOR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configures telecontrol gateways and RTUs")
# Lines of at most 80 characters, as dpkg shows them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "qor configures telecontrol gateways and remote terminal units used in\n\
substation automation: the device's ports and protocols (IEC 60870-5-101,\n\
IEC 60870-5-103, IEC 60870-5-104, Modbus, DNP3, IEC 61850), its field devices,\n\
data points and formulas, and its embedded Linux. It opens, edits, checks and\n\
saves configurations as CSV, BIN image and tar.xz snapshot, and reads and\n\
writes them on the device over SSH or an IEC 60870-5 link.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_STRIP_FILES ON)
# The shared libraries' packages, found by dpkg-shlibdeps, are added to these: the SSH roads run
# plink and pscp, the terminal of the SSH settings is PuTTY, and libarchive and libcurl are
# loaded when first used, so dpkg-shlibdeps does not see them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(REPLACE ".so." "" qor_libarchive_package "${QOR_LIBARCHIVE_SONAME}")
string(REPLACE ".so." "" qor_curl_package "${QOR_CURL_SONAME}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "putty-tools, ${qor_libarchive_package}, ${qor_curl_package}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "putty")
# No maintainer scripts: the desktop, MIME and icon caches are brought up to date by the dpkg
# triggers of the packages that own them.

# What Debian asks of every package's documentation folder: the copyright of what the package
# holds and the changelog, compressed as dpkg-deb would leave it (gzip -9n: no name, no time).
find_program(QOR_GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${QOR_GZIP} -9nkf ${PROJECT_BINARY_DIR}/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)
