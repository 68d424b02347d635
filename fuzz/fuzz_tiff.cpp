// TIFF: the page index and every page's decode, by both readers.

#include "FuzzInput.h"
#include "imaging/decoders/TiffDecoder.h"

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::StoreInput(data, size, ".tif");
    const int pages = detail::CountTiffPages(path);
    for (int page = 0; page < pages && page < 8; ++page) {
        IOControl io;
        Picture picture;
        detail::DecodeTiff(path, page, io, picture);
        detail::DecodeTiffWithRgbaReader(path, page, io, picture);
    }
    return 0;
}
