#pragma once

// JPEG through libjpeg-turbo: header inspection for passthrough, full decodes
// and scaled thumbnail decodes.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

namespace imaging::detail {

struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;
    bool passthrough = false; // may go into a PDF unchanged
    bool adobeInverted = false;
    int orientation = 1; // from the Exif block, 1 to 8
};

// Reads the markers up to the first scan. False when the data is not a JPEG
// whose header libjpeg can read in full (also when it is cut inside the
// header); `scanStart` is where the scan data begins.
bool ParseJpegHeader(const uint8_t* data, size_t size, JpegHeader& header, size_t& scanStart);

// The header of a whole file in memory, with its markers walked for
// passthrough. False when it is no JPEG, its size is refused or it has more
// scans than any encoder writes.
bool ReadJpegHeader(const uint8_t* data, size_t size, JpegHeader& header);

// Decodes JPEG data to Gray8 or RGB8 pixels (CMYK is converted to RGB), as
// stored, with the Exif orientation and the colour profile recorded in the
// picture. TooManyScans past the scan limit; the abort flag is seen between
// scans too.
LoadStatus DecodeJpegPixels(const uint8_t* data, size_t size, IOControl& io, Picture& out);

// A thumbnail decoded at the smallest DCT scale that still covers the box.
// Null image when libjpeg-turbo cannot decode it.
QImage DecodeJpegThumbnail(const uint8_t* data, size_t size, const JpegHeader& header, int boxW,
                           int boxH);

} // namespace imaging::detail
