// The Exif reader: the orientation and the thumbnail's place in a JPEG's Exif
// block, the thumbnail's header; and the ICC profile pieces of the APP2 markers.

#include "FuzzInput.h"
#include "imaging/ExifThumbnail.h"
#include "imaging/IccProfile.h"
#include "imaging/decoders/JpegDecoder.h"

#include <cstdlib>

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int orientation = 0;
    if (detail::FindExifOrientation(data, size, orientation) &&
        (orientation < 0 || orientation > 8))
        std::abort(); // values past 8 read as 0
    detail::JpegIccProfile(data, size);
    detail::ByteRange range;
    if (!detail::FindExifThumbnail(data, size, range))
        return 0;
    if (range.offset > size || range.length > size - range.offset)
        std::abort(); // the promise of the reader: a range found lies inside the data
    detail::JpegHeader header;
    detail::ReadJpegHeader(data + range.offset, range.length, header);
    return 0;
}
