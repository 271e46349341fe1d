# cpack -G DEB in a build folder: a Debian package of what cmake --install
# puts under /usr, its dependencies taken from the programs' libraries by
# dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME otvetomer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test checker for console programs")
set(CPACK_PACKAGE_CONTACT "Otvetomer developers <otvetomer@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not a library dependency, so dpkg-shlibdeps cannot see it: Qt's own
# texts in the dialogs come from Qt's Russian catalogue.
if(OTVETOMER_BUILD_UI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
endif()
# The synopsis is the summary above; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Ответомер runs a console program once per test of a folder of numbered
tests, under a time limit, and compares its output line by line with the
expected answer. The log gets one verdict per test; two pie gauges show how
many tests have been checked and how many were answered correctly.

The package holds the windowed checker otvetomer and otvetomer-cli, which
runs the same check without a window, for scripts and continuous
integration.")
set(CPACK_GENERATOR DEB)
include(CPack)
