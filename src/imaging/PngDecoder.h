#pragma once

// PNG through libpng: every colour type and depth, interlaced or not.

#include "imaging/ImageIO.h"

#include <cstdint>
#include <vector>

namespace imaging::detail {

// 1-bit gray stays Bilevel; palettes become RGB; 16-bit samples become 8-bit;
// transparency becomes an alpha channel.
// Common layouts take the whole-buffer fast path (PngInflate.h).
LoadStatus DecodePng(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out);

// The same, always row by row through libpng.
LoadStatus DecodePngWithLibpng(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out);

} // namespace imaging::detail
