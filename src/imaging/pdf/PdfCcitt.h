#pragma once

// CCITT Group 4 coding of 1-bit page images, by libtiff's fax codec.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

// Rows of 1 bit per pixel, bit set = white, padded to whole bytes, coded as
// PDF's /CCITTFaxDecode with /K -1 reads them by default (/BlackIs1 false,
// /EncodedByteAlign false). False when the codec fails.
bool EncodeCcittG4(const uint8_t* rows, int width, int height, size_t stride,
                   std::vector<uint8_t>* out);

} // namespace imaging
