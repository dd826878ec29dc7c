# The Debian package: `cmake --build build --target package` writes
# build/transfer-speed_<version>_<architecture>.deb.
include(${CMAKE_CURRENT_LIST_DIR}/install.cmake)

set(TRANSFER_SPEED_MAINTAINER "The transfer-speed contributors <transfer-speed@users.noreply.github.com>"
    CACHE STRING "The Debian package's maintainer, as: name <e-mail address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME transfer-speed)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The transfer-speed contributors")
set(CPACK_PACKAGE_CONTACT ${TRANSFER_SPEED_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "measures how fast one file can be copied")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

file(READ ${CMAKE_CURRENT_LIST_DIR}/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TRANSFER_SPEED_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries come from the programs themselves (Qt's from the window's). Qt loads its platform plugins at
# run time, where no library scan sees them: without them the window cannot open. The window is
# Japanese whatever the locale, the buttons Qt makes in its boxes and dialogs included, which
# need Qt's translations, and a proportional face that covers Japanese (the window's layout was
# made for one); on a Wayland desktop it opens natively with Qt's Wayland plugin.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# `--target package_source`: the sources alone, without version control or build trees.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/")

include(CPack)
