#pragma once

// Photoshop documents (PSD, and PSB, the large-document form): the merged
// image the file stores after its layers, raw or PackBits-coded, 1, 8 or
// 16 bits, bitmap, gray, indexed, RGB or CMYK. A channel beyond the colour
// ones is the picture's transparency.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <cstdint>
#include <vector>

namespace imaging::detail {

LoadStatus DecodePsd(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out);

} // namespace imaging::detail
