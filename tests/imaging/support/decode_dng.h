#pragma once

#include <QString>

namespace decodetest {

// Writes a small camera-RAW file in the DNG layout (a 16-bit RGGB Bayer
// mosaic of a flat grey) with libtiff and returns its path.
QString WriteDng(const QString& name, int width = 64, int height = 48);

} // namespace decodetest
