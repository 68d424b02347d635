// GIF: frame counting, frames composed in turn and out of turn.

#include "FuzzInput.h"
#include "imaging/decoders/GifDecoder.h"

#include <memory>

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto bytes = std::make_shared<const std::vector<uint8_t>>(fuzz::Bytes(data, size));
    const int frames = detail::CountGifFrames(*bytes);
    detail::GifFrames composer(bytes);
    // A screen of a few hundred megapixels is a valid canvas within the
    // decode limit; this fuzzer holds two, past its memory limit, while
    // saying nothing new. Those sizes are left to the tests.
    if (composer.ScreenBytes() > (128ULL << 20))
        return 0;
    IOControl io;
    for (int k = 0; k < frames && k < 64; ++k)
        composer.Compose(k, io);
    composer.Compose(0, io);
    Picture picture;
    detail::DecodeGif(*bytes, frames > 0 ? frames - 1 : 0, io, picture);
    return 0;
}
