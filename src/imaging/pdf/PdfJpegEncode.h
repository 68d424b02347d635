#pragma once

// DCT coding of decoded pixels for a page image.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

// Quality 92 keeps photographs and scanned text free of visible artefacts at
// about a tenth of the raw size. Chroma is kept at full resolution (4:4:4):
// pictures that reach this encoder are the ones that were not JPEGs already
// (screenshots, drawings, scans), whose sharp coloured edges 4:2:0 would blur.
constexpr int kJpegQuality = 92;

// Rows of 8-bit RGB (or gray when `gray`); false when the encoder fails.
bool EncodeJpeg(const uint8_t* pixels, int width, int height, size_t stride, bool gray,
                std::vector<uint8_t>* out);

} // namespace imaging
