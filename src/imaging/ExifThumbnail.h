#pragma once

// What cameras store in the Exif block of a photo that we use: its small
// JPEG copy and its orientation.

#include <cstddef>
#include <cstdint>

namespace imaging::detail {

struct ByteRange {
    size_t offset = 0;
    size_t length = 0;
};

// Where the Exif thumbnail (IFD1, JPEG compressed) of JPEG data lies; false
// when there is none or the block does not hold together. A range found lies
// wholly inside the data.
bool FindExifThumbnail(const uint8_t* data, size_t size, ByteRange& range);

// The Orientation tag of IFD0 (values above 8 read as 0); false when there
// is none or the block does not hold together.
bool FindExifOrientation(const uint8_t* data, size_t size, int& orientation);

// The same from an Exif block on its own, as PNG, WebP and HEIF files store
// it: the TIFF structure, after an "Exif\0\0" mark or not.
bool ExifTiffOrientation(const uint8_t* tiff, size_t size, int& orientation);

} // namespace imaging::detail
