#pragma once

// The broad fallback decoder: GraphicsMagick, through the plug-in library
// libmagickdecoder.so opened at first use, for BMP, ICO, CUR, PCX, DCX, DICOM,
// TGA, PNM, WBMP, XBM, XPM, SVG, SGI, SUN, PSD, WMF, fax and the like.

#include "imaging/ImageIO.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace imaging::detail {

// Opens the plug-in now; false when it is missing or unusable.
bool MagickPluginReady();

// `ext` (lower case, with dot) names the format for data that has no
// signature of its own, such as TGA; formats with one are found by content.
LoadStatus DecodeWithMagick(const std::vector<uint8_t>& bytes, const QString& ext, IOControl& io,
                            Picture& out);

} // namespace imaging::detail
