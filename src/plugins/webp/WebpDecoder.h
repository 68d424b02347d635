#pragma once

// WebP through libwebp; an animation gives its first frame.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <cstdint>
#include <vector>

namespace imaging::detail {

LoadStatus DecodeWebp(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out);
// Whether the decode may run long between the points where it can stop: a
// piece of input can stand for any number of pixels (a flat area costs no
// bits at all), so a large picture can decode in one call. Such files are
// decoded in a child process (see DecoderRoute).
bool WebpMayRunLongWithoutStop(const std::vector<uint8_t>& bytes);

} // namespace imaging::detail
