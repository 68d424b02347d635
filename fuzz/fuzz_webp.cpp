// WebP: stills and the first frame of animations.

#include "FuzzInput.h"
#include "imaging/WebpDecoder.h"

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IOControl io;
    Picture picture;
    detail::DecodeWebp(fuzz::Bytes(data, size), io, picture);
    return 0;
}
