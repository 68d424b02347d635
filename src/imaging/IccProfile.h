#pragma once

// Embedded ICC colour profiles: found in the files that carry them, and
// judged before they go into a PDF. A profile that does not hold together or
// does not fit the picture's colour channels is dropped, never a failure.

#include "imaging/Picture.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace imaging {

// Profiles above this are taken to be damaged; real ones stay far below.
constexpr size_t kMaxIccProfileBytes = 16u << 20;

// The profile's data colour space as a channel count (1 gray, 3 RGB, 4 CMYK);
// 0 when the bytes are no usable profile.
int IccChannels(std::span<const uint8_t> profile);

// The bytes as a profile for a picture, or null when they are no usable one.
IccProfile MakeIccProfile(std::span<const uint8_t> bytes);

namespace detail {

// The profile of JPEG data (APP2 "ICC_PROFILE" markers before the scan, in
// sequence order); null when there is none or its pieces do not fit.
IccProfile JpegIccProfile(const uint8_t* data, size_t size);

// The profile of a PNG file's iCCP chunk, inflated; null when there is none.
IccProfile PngIccProfile(std::span<const uint8_t> bytes);

} // namespace detail

} // namespace imaging
