#pragma once

// JPEG 2000 (JP2 files and raw J2K codestreams) through OpenJPEG.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <cstdint>
#include <vector>

namespace imaging::detail {

LoadStatus DecodeJpeg2000(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out);

} // namespace imaging::detail
