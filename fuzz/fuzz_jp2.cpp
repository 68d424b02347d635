// JPEG 2000, JP2 boxes and bare codestreams, decoded in this process (the
// program runs it in a child, which would hide a fault from the fuzzer).

#include "FuzzInput.h"
#include "plugins/jpeg2000/Jpeg2000Decoder.h"
#include "plugins/jpeg2000/Jpeg2000Header.h"

using namespace imaging;

// A codestream of empty packets is a valid flat picture: 100 bytes can
// describe 16 x 6 million samples, whose decode takes the sanitizers past the
// timeout while saying nothing new. Decodes estimated above this are left to
// the tests; the estimate itself stays fuzzed, as a decode it lets through
// that takes more memory than it said still ends on the memory limit.
constexpr unsigned long long kMaxFuzzDecodeBytes = 256ULL << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes = fuzz::Bytes(data, size);
    detail::Jpeg2000Layout layout;
    const bool jp2 = size >= 4 && data[0] == 0 && data[1] == 0;
    if (detail::ReadJpeg2000Layout(bytes, jp2, layout) == detail::Jpeg2000HeaderRead::Ok) {
        const int reduce = detail::Jpeg2000Reduction(layout);
        if (reduce >= 0 && detail::Jpeg2000DecodeBytes(layout, reduce) > kMaxFuzzDecodeBytes)
            return 0;
    }
    IOControl io;
    Picture picture;
    detail::DecodeJpeg2000(bytes, io, picture);
    return 0;
}
