#pragma once

// PNG through libpng: every colour type and depth, interlaced or not.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <cstdint>
#include <span>

namespace imaging::detail {

// 1-bit gray stays Bilevel; palettes become RGB; 16-bit samples become 8-bit;
// transparency becomes an alpha channel.
// Common layouts take the whole-buffer fast path (PngInflate.h). The bytes
// are the whole file, in any contiguous buffer (FileBytes needs no clearing).
LoadStatus DecodePng(std::span<const uint8_t> bytes, IOControl& io, Picture& out);

// The same, always row by row through libpng.
LoadStatus DecodePngWithLibpng(std::span<const uint8_t> bytes, IOControl& io, Picture& out);

} // namespace imaging::detail
