# The Debian package: cpack -G DEB in a build folder (after building it) packs what
# cmake --install puts under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "qor developers")
set(CPACK_PACKAGE_CONTACT "qor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configures telecontrol gateways and RTUs")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "qor configures telecontrol gateways and remote terminal units used in\n\
substation automation: the device's ports and protocols (IEC 60870-5-101/103/104,\n\
Modbus, DNP3, IEC 61850), its field devices, data points and formulas, and its\n\
embedded Linux. It opens, edits, checks and saves configurations as CSV, BIN\n\
image and tar.xz snapshot, and reads and writes them on the device over SSH or\n\
an IEC 60870-5 link.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_STRIP_FILES ON)
# The shared libraries' packages, found by dpkg-shlibdeps, are added to these: the SSH roads run
# plink and pscp, the terminal of the SSH settings is PuTTY, and libarchive is loaded when first
# used, so dpkg-shlibdeps does not see it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(REPLACE ".so." "" qor_libarchive_package "${QOR_LIBARCHIVE_SONAME}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "putty-tools, ${qor_libarchive_package}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "putty")
# No maintainer scripts: the desktop, MIME and icon caches are brought up to date by the dpkg
# triggers of the packages that own them.
include(CPack)
