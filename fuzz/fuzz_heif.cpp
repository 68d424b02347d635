// HEIC/HEIF and AVIF through libheif: the primary image of any ISO media file.

#include "FuzzInput.h"
#include "plugins/heif/HeifDecoder.h"

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IOControl io;
    Picture picture;
    detail::DecodeHeif(fuzz::Bytes(data, size), io, picture);
    return 0;
}
