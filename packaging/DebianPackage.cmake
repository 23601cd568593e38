# The Debian package: `cmake --build BUILD --target package` makes kivora_<version>_<arch>.deb from
# the install rules; the library dependencies are read from the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivora)
set(CPACK_PACKAGE_VENDOR "Kivora")
set(CPACK_PACKAGE_CONTACT "Kivora <kivora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Construction period and process schedule of civil-engineering contracts")
set(CPACK_PACKAGE_DESCRIPTION
  "Kivora sets the construction period of a public-works contract and draws up its process\n"
  "schedule: work breakdown, work days, rain and holiday allowances, periods on the Japanese\n"
  "calendar, links and critical path, bar chart, Excel workbooks and CSV/XML exchange.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Japanese texts of the windows and the Qt translations of the standard dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
