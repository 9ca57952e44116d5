# The Debian package "miravel", made by CPack's DEB generator from the install rules (see
# scripts/package). Installed under /usr; Depends is what dpkg-shlibdeps finds for the programs'
# shared libraries plus what Miravel runs or reads at run time.

set(MIRAVEL_HOMEPAGE "https://miravel.example.org"
    CACHE STRING "Homepage named by the Debian package and the AppStream data")
set(MIRAVEL_MAINTAINER "Miravel-Team <team@miravel.example.org>"
    CACHE STRING "Maintainer of the Debian package, as: Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME miravel)
set(CPACK_PACKAGE_VENDOR Miravel-Team)
set(CPACK_PACKAGE_CONTACT "${MIRAVEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "time-lapse of a growing child from many short videos")
set(CPACK_PACKAGE_DESCRIPTION_FILE "${PROJECT_SOURCE_DIR}/data/debian/description.txt")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MIRAVEL_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ffmpeg and ffprobe do the video work; the landmark model comes from libdlib-data; the preview
# plays through Qt Multimedia's GStreamer backend; drawtext's default font is DejaVu; TIFF and SVG
# images load through Qt's plugins, which no binary links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "ffmpeg, libdlib-data, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, fonts-dejavu-core, qt6-image-formats-plugins, libqt6svg6")
# German standard dialogs, and a native window under Wayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")

include(CPack)
