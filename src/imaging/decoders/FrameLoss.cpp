/*
 * Routes the file as a load would, then asks the TIFF page code or the GIF frame count whether the
 * walk stopped at damage.
 */
#include "imaging/decoders/FrameLoss.h"

#include "imaging/DecodeSupport.h"
#include "imaging/decoders/DecoderRoute.h"
#include "imaging/decoders/GifDecoder.h"
#include "imaging/decoders/TiffPages.h"

namespace imaging {

using namespace detail;

bool FramesCutShort(const QString& path) {
    Route route;
    if (!ChooseRoute(path, route))
        return false;
    if (route == Route::Tiff)
        return TiffPagesCutShort(path);
    if (route != Route::Gif)
        return false;
    std::vector<uint8_t> bytes;
    bool cutShort = false;
    // A failed read leaves cutShort false.
    if (ReadFileBytes(path, bytes) == LoadStatus::Ok)
        CountGifFrames(bytes, &cutShort);
    return cutShort;
}

} // namespace imaging
