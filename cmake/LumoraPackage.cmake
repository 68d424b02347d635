# `cpack -G DEB` in a build folder makes lumora-jpg2pdf_<version>_amd64.deb
# from the install rules. Dependencies are computed from the libraries the
# installed binaries link (dpkg-shlibdeps); the Qt plug-ins the window loads
# at run time are named by hand, since nothing links them.
set(CPACK_PACKAGE_NAME lumora-jpg2pdf)
set(CPACK_PACKAGE_VENDOR "Lumora Software")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Lumora Software <support@lumora-software.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn pictures into PDF documents")
set(CPACK_PACKAGE_DESCRIPTION
    "Lumora JPG to PDF Converter collects pictures in a thumbnail list, puts them\n"
    "in order and converts them into one multipage PDF or one PDF per picture,\n"
    "named by rules, with page size, compression (none, DCT-JPEG, LZW, Flate) and\n"
    "document properties. JPEG files go into the PDF unchanged where they can.\n"
    "\n"
    "The batch command lumora2pdf does the same from a terminal.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.lumora-software.example.com/jpg-to-pdf/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The platform plug-in that opens the window and the SVG plug-in that draws
# the icons and buttons.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
# The Tesseract library comes with the shared-library dependencies; its
# language data is what reading text in English needs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-eng")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
