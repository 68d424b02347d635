#pragma once

// TIFF through libtiff: every page, every layout libtiff's RGBA reader knows,
// 1-bit pages kept at 1 bit.

#include "imaging/ImageIO.h"

#include <QString>

namespace imaging::detail {

// Number of pages (directories) in the main chain; finite even when the
// chain loops. 0 when the file is not a readable TIFF.
int CountTiffPages(const QString& path);

LoadStatus DecodeTiff(const QString& path, int page, IOControl& io, Picture& out);

} // namespace imaging::detail
