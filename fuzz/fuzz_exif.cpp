// The Exif reader: the thumbnail's place in a JPEG's Exif block, and its header.

#include "FuzzInput.h"
#include "imaging/ExifThumbnail.h"
#include "imaging/JpegDecoder.h"

#include <cstdlib>

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    detail::ByteRange range;
    if (!detail::FindExifThumbnail(data, size, range))
        return 0;
    if (range.offset > size || range.length > size - range.offset)
        std::abort(); // the promise of the reader: a range found lies inside the data
    detail::JpegHeader header;
    detail::ReadJpegHeader(data + range.offset, range.length, header);
    return 0;
}
