// WebP: stills and the first frame of animations.

#include "FuzzInput.h"
#include "plugins/webp/WebpDecoder.h"

#include <webp/decode.h>

using namespace imaging;

// A lossless stream codes a flat picture in a few bits, so 30 bytes can be a
// valid 150 MP picture; decoding one takes the sanitizers past the timeout
// while saying nothing new. Those sizes are left to the tests.
constexpr long long kMaxFuzzPixels = 32LL << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int width = 0, height = 0;
    if (WebPGetInfo(data, size, &width, &height) &&
        static_cast<long long>(width) * height > kMaxFuzzPixels)
        return 0;
    IOControl io;
    Picture picture;
    detail::DecodeWebp(fuzz::Bytes(data, size), io, picture);
    return 0;
}
