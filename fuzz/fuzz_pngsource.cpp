// PNG passthrough: the reader of a file whose data goes into the PDF as it
// is. What it accepts must hold together, since the writer copies the pieces
// it names without reading them again.

#include "imaging/decoders/PngSource.h"

#include <cstdlib>

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PngSource source;
    source.file.assign(data, data + size);
    int width = 0;
    int height = 0;
    if (!ReadPngSource(source, &width, &height))
        return 0;
    if (width <= 0 || height <= 0 || source.idat.empty())
        std::abort();
    size_t total = 0;
    for (const PngSource::Piece& piece : source.idat) {
        if (piece.offset > source.file.size() || piece.size > source.file.size() - piece.offset)
            std::abort();
        total += piece.size;
    }
    if (total != source.DataSize() || source.JoinedData().size() != total)
        std::abort();
    if (source.palette && (source.paletteRgb.empty() || source.paletteRgb.size() % 3 != 0 ||
                           source.paletteRgb.size() / 3 > (size_t{1} << source.depth)))
        std::abort();
    return 0;
}
