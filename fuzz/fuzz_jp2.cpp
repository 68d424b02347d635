// JPEG 2000, JP2 boxes and bare codestreams, decoded in this process (the
// program runs it in a child, which would hide a fault from the fuzzer).

#include "FuzzInput.h"
#include "imaging/Jpeg2000Decoder.h"

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IOControl io;
    Picture picture;
    detail::DecodeJpeg2000(fuzz::Bytes(data, size), io, picture);
    return 0;
}
