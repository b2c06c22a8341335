# The Debian package: cpack -G DEB in a build folder (see the README). It holds what
# `cmake --install` installs under /usr: both programs, the samples, the pointer images and the
# guide beside them, the manual page, the desktop entry and the icons. Library dependencies are
# worked out from the binaries by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME calderwick)
set(CPACK_PACKAGE_VENDOR "Tessovane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Batch converter from Excel workbooks to OpenDocument spreadsheets")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Calderwick converts Excel workbooks (.xlsx, .xlsm, .xltx, .xltm, .xlsb, .xls) to OpenDocument\n"
    "spreadsheets (.ods) in one batch, with its own readers and writer: no office suite is needed.\n"
    "The package holds the Qt window (calderwick) and the command-line tool (calderwick-convert).")
set(CPACK_PACKAGE_CONTACT "Calderwick <${CW_SUPPORT_ADDRESS}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Only the program's own files are installed (the tests and benchmarks install nothing).
include(CPack)
