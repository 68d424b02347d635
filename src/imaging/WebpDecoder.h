#pragma once

// WebP through libwebp; an animation gives its first frame.

#include "imaging/ImageIO.h"

#include <cstdint>
#include <vector>

namespace imaging::detail {

LoadStatus DecodeWebp(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out);

} // namespace imaging::detail
