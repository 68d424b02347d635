// The fallback plug-in, in this process. The first byte chooses the name the
// data comes under, for formats without a signature of their own.

#include "FuzzInput.h"
#include "imaging/decoders/MagickDecoder.h"

#include <iterator>

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kExtensions[] = {".bmp", ".tga", ".psd", ".pcx", ".svg",
                                              ".ico", ".ppm", ".xpm", ".sgi", ".ras"};
    if (size < 1)
        return 0;
    const QString ext = QString::fromLatin1(kExtensions[data[0] % std::size(kExtensions)]);
    IOControl io;
    Picture picture;
    detail::DecodeWithMagick(fuzz::Bytes(data + 1, size - 1), ext, io, picture);
    return 0;
}
