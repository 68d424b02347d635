#pragma once

// HEIC/HEIF and AVIF through libheif (HEVC by libde265, AV1 by the decoders
// libheif was built with): the primary image, turned as the file says, 10-
// and 12-bit samples reduced to 8. libheif cannot be stopped inside a
// decode: loads run it in a child process (see DecoderRoute).

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <cstdint>
#include <vector>

namespace imaging::detail {

LoadStatus DecodeHeif(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out);
} // namespace imaging::detail
