#!/usr/bin/env bash
# Installs, with apt-get on Debian 12, everything the program, its tests and
# its screenshots need. Packages already present are skipped, so running it
# again costs only a dpkg query.
set -euo pipefail

PACKAGES=(
    # toolchain
    g++ cmake ninja-build pkg-config
    # Qt 6 widgets, XML and SVG
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libgl-dev fonts-dejavu-core
    # imaging libraries
    libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev libtiff-dev libgif-dev libwebp-dev
    libopenjp2-7-dev libraw-dev libgraphicsmagick++1-dev zlib1g-dev libdeflate-dev
    # colour profiles of archival PDFs
    liblcms2-dev
    # text layers of searchable PDFs: Tesseract with its English and script data
    libtesseract-dev tesseract-ocr-eng tesseract-ocr-osd
    # tests: GoogleTest, independent PDF readers, a display server for screenshots,
    # chattr for "cannot write" cases that root respects
    libgtest-dev libgmock-dev qpdf poppler-utils xvfb xauth e2fsprogs
    # faster rebuilds
    ccache
    # desktop files checked by their validators, the completion run by bash
    desktop-file-utils appstream bash-completion shared-mime-info
    # the Debian package: CPack's dependency and file-type look-ups
    dpkg-dev file
    # HEIC/HEIF and AVIF (libheif), JPEG XL; encoders and ImageMagick for test files and references
    libheif-dev libjxl-dev libheif-examples libavif-bin libjxl-tools imagemagick-6.q16
    # the Type 1 fonts the fallback decoder draws SVG text with (data/magick/type.mgk)
    fonts-urw-base35
    # tests: Photoshop documents written and read back by an independent program
    imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
