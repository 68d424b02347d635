#pragma once

// GIF through giflib: frame k as a viewer shows it, composed over the earlier
// frames by their disposal rules.

#include "imaging/ImageIO.h"

#include <cstdint>
#include <vector>

namespace imaging::detail {

// Frames whose image data is complete; 0 when the file is not a GIF.
int CountGifFrames(const std::vector<uint8_t>& bytes);

LoadStatus DecodeGif(const std::vector<uint8_t>& bytes, int frame, IOControl& io, Picture& out);

} // namespace imaging::detail
