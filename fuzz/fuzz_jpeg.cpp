// JPEG: the header parse, the passthrough marker walk, the decode, and the
// file load that decides passthrough.

#include "FuzzInput.h"
#include "imaging/decoders/ImageIO.h"
#include "imaging/decoders/JpegDecoder.h"
#include "imaging/decoders/JpegMarkerWalk.h"

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    detail::JpegHeader header;
    size_t scanStart = 0;
    detail::ParseJpegHeader(data, size, header, scanStart);
    detail::WalkJpegMarkers(data, size);
    if (detail::ReadJpegHeader(data, size, header)) {
        IOControl io;
        Picture picture;
        detail::DecodeJpegPixels(data, size, io, picture);
    }
    const QString path = fuzz::StoreInput(data, size, ".jpg");
    IOControl io;
    Picture picture;
    if (LoadPicture(path, 0, RawOptions{}, io, picture) == LoadStatus::Ok && !picture.HasPixels())
        DecodeJpegSource(picture, io);
    return 0;
}
