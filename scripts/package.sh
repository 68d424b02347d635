#!/usr/bin/env bash
# Installs what is needed, makes a release build with Debian's hardening
# flags and packs it with CPack into
# build-release/lumora-jpg2pdf_<version>_amd64.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
# The flags above are read when the folder is first configured.
rm -f build-release/CMakeCache.txt
bash scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_TESTS=OFF
(cd build-release && cpack -G DEB)
ls -1 build-release/lumora-jpg2pdf_*.deb
