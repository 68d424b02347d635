#pragma once

// JPEG XL through libjxl: the first frame (the whole picture of a still
// file), turned as the file says, samples as 8 bits. libjxl cannot be
// stopped safely inside a decode: loads run it in a child process (see
// DecoderRoute).

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <cstdint>
#include <vector>

namespace imaging::detail {

LoadStatus DecodeJxl(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out);

} // namespace imaging::detail
