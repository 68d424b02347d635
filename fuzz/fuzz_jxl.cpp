// JPEG XL through libjxl: code streams and containers, the first frame.

#include "FuzzInput.h"
#include "plugins/jxl/JxlDecoder.h"

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IOControl io;
    Picture picture;
    detail::DecodeJxl(fuzz::Bytes(data, size), io, picture);
    return 0;
}
