// TIFF: the page index and every page's decode, by both readers; and the
// G4 strip reader, which must never take a page the decoder refuses.

#include "FuzzInput.h"
#include "imaging/decoders/TiffDecoder.h"
#include "imaging/decoders/TiffG4Source.h"

#include <cstdlib>

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::StoreInput(data, size, ".tif");
    const int pages = detail::CountTiffPages(path);
    for (int page = 0; page < pages && page < 8; ++page) {
        IOControl io;
        Picture picture;
        const LoadStatus decoded = detail::DecodeTiff(path, page, io, picture);
        Picture source;
        if (LoadTiffG4Source(path, page, io, source) &&
            (decoded != LoadStatus::Ok || picture.format != PixelFormat::Bilevel ||
             picture.width != source.width || picture.height != source.height || !source.g4 ||
             source.g4->strip.empty() || source.HasPixels()))
            std::abort();
        detail::DecodeTiffWithRgbaReader(path, page, io, picture);
    }
    return 0;
}
