#pragma once

// TIFF through libtiff: every page, every layout libtiff's RGBA reader knows,
// 1-bit pages kept at 1 bit.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <QString>

namespace imaging::detail {

// Number of pages (directories) in the main chain; finite even when the
// chain loops. 0 when the file is not a readable TIFF.
int CountTiffPages(const QString& path);

// RGB and RGBA pages of 8- or 16-bit samples in strips are read row by row
// straight from the decoder; everything else goes through libtiff's RGBA
// reader. Both give the same pixels.
LoadStatus DecodeTiff(const QString& path, int page, IOControl& io, Picture& out);

// The same, every page that is not 1-bit through the RGBA reader.
LoadStatus DecodeTiffWithRgbaReader(const QString& path, int page, IOControl& io, Picture& out);

// True when DecodeTiff reads the page row by row itself.
bool TiffPageReadDirectly(const QString& path, int page);

} // namespace imaging::detail
