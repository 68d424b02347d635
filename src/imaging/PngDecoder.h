#pragma once

// PNG through libpng: every colour type and depth, interlaced or not.

#include "imaging/ImageIO.h"

#include <cstdint>
#include <vector>

namespace imaging::detail {

// 1-bit gray stays Bilevel; palettes become RGB; 16-bit samples become 8-bit;
// transparency becomes an alpha channel.
LoadStatus DecodePng(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out);

} // namespace imaging::detail
