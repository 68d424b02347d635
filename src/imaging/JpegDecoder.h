#pragma once

// JPEG through libjpeg-turbo: header inspection for passthrough, full decodes
// and scaled thumbnail decodes.

#include "imaging/ImageIO.h"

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
};

// Reads only the header (and checks that the scan data is terminated). False
// when the data is not a JPEG that libjpeg can start to decode.
bool ReadJpegHeader(const uint8_t* data, size_t size, JpegHeader& header);

// A JPEG file's load: passthrough pictures keep only their bytes, others are decoded.
LoadStatus LoadJpeg(std::shared_ptr<const FileBytes> bytes, IOControl& io, Picture& out);

// Decodes JPEG data to Gray8 or RGB8 pixels (CMYK is converted to RGB).
LoadStatus DecodeJpegPixels(const uint8_t* data, size_t size, IOControl& io, Picture& out);

// A thumbnail decoded at the smallest DCT scale that still covers the box.
// Null image when libjpeg-turbo cannot decode it.
QImage DecodeJpegThumbnail(const uint8_t* data, size_t size, const JpegHeader& header, int boxW,
                           int boxH);

} // namespace imaging::detail
