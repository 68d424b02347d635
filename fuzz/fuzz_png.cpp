// PNG: the whole-buffer fast path and the libpng path, each on its own.

#include "FuzzInput.h"
#include "imaging/decoders/PngDecoder.h"
#include "imaging/decoders/PngInflate.h"

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    IOControl io;
    Picture picture;
    detail::DecodePngWholeBuffer(bytes, io, picture);
    detail::DecodePngWithLibpng(bytes, io, picture);
    detail::DecodePng(bytes, io, picture);
    return 0;
}
