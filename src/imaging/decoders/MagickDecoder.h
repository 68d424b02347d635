#pragma once

// The broad fallback decoder: GraphicsMagick, through the plug-in library
// libmagickdecoder.so opened at first use, for BMP, ICO, CUR, PCX, DCX, DICOM,
// TGA, PNM, WBMP, XBM, XPM, SVG, SGI, SUN, PSD, WMF, fax and the like.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace imaging::detail {

// Opens the plug-in now; false when it is missing or unusable.
bool MagickPluginReady();

// Bytes of the file's start that MagickMayRead needs to decide.
constexpr size_t kMagickHeadBytes = 4096;

// Whether the file's first bytes (or, for data without a signature, its
// extension) name a format the decoder accepts. Files that fail this (videos,
// fonts, documents) are refused before they are read whole.
bool MagickMayRead(const std::vector<uint8_t>& head, const QString& ext);

// `ext` (lower case, with dot) names the format for data that has no
// signature of its own, such as TGA; formats with one are found by content.
LoadStatus DecodeWithMagick(const std::vector<uint8_t>& bytes, const QString& ext, IOControl& io,
                            Picture& out);

} // namespace imaging::detail
