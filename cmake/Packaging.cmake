# `cpack -G DEB` in a build tree makes a Debian package of both programs
# and their data (scripts/package.sh builds it and checks it). The
# libraries it needs are read from the binaries.
set(CPACK_PACKAGE_NAME sidora)
set(CPACK_PACKAGE_VENDOR "Sidora developers")
set(CPACK_PACKAGE_CONTACT "Sidora developers <sidora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "find the visual differences between two sets of PDF documents")
set(CPACK_PACKAGE_DESCRIPTION
    "Sidora renders every page of two sets of PDF documents, compares each page\n\
pair pixel by pixel within a colour tolerance and keeps the results in a\n\
project. Its viewer lists the pages with the most different first, shows the\n\
changed pixels in red, zooms into both pages at once and flips between them.\n\
sidora-cli makes and reads the same projects from scripts and CI, alone or in\n\
batches spread over many machines.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/sidora")
# Fonts and encodings for rendering any PDF.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "poppler-data")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
