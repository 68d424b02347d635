#pragma once

// TIFF pages whose samples libtiff's RGBA reader refuses: integers of 9 to 16
// bits (12- and 14-bit RGB or gray, 16-bit CMYK) and 32-bit floating point
// (with any predictor), in strips or tiles, one plane or several. Their
// samples are read with libtiff and scaled to 8 bits.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <tiffio.h>

namespace imaging::detail {

// True for a page this reader takes instead of the RGBA reader.
bool TiffNeedsSampleScaling(TIFF* tif);

LoadStatus ReadScaledTiffSamples(TIFF* tif, int width, int height, IOControl& io, Picture& out);

} // namespace imaging::detail
