// Photoshop documents: the merged image, raw or PackBits-coded.

#include "FuzzInput.h"
#include "imaging/decoders/PsdDecoder.h"

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IOControl io;
    Picture picture;
    detail::DecodePsd(fuzz::Bytes(data, size), io, picture);
    return 0;
}
