/*
 * Decodes a WebP held in memory into a picture by one of two paths: a still goes straight into the
 * picture's own buffer, while an animation runs through libwebp's animation decoder and has its
 * first frame copied out. The header is read and its size checked first, so no pixels are
 * allocated for a size that is turned down. The colour profile is looked up last, once the pixels
 * have succeeded.
 */
#include "imaging/WebpDecoder.h"

#include "imaging/DecodeSupport.h"
#include "imaging/IccProfile.h"

#include <cstring>
#include <webp/decode.h>
#include <webp/demux.h>

namespace imaging::detail {

namespace {

LoadStatus DecodeStill(const std::vector<uint8_t>& bytes, bool alpha, int width, int height,
                       Picture& out) {
    if (!AllocatePicture(out, width, height, alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8))
        return LoadStatus::Failed;
    const auto stride = static_cast<int>(out.Stride());
    // libwebp returns null when the data is bad or the buffer is too small for this stride and
    // height.
    const uint8_t* done = alpha ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.pixels.data(),
                                                     out.pixels.size(), stride)
                                : WebPDecodeRGBInto(bytes.data(), bytes.size(), out.pixels.data(),
                                                    out.pixels.size(), stride);
    return done ? LoadStatus::Ok : LoadStatus::Failed;
}

LoadStatus DecodeFirstFrame(const std::vector<uint8_t>& bytes, int width, int height,
                            Picture& out) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return LoadStatus::Failed;
    options.color_mode = MODE_RGBA;
    const WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder)
        return LoadStatus::Failed;
    LoadStatus status = LoadStatus::Failed;
    uint8_t* frame = nullptr;
    int timestamp = 0;
    WebPAnimInfo info;
    // The canvas must match the size the buffer is allocated for, as the copy below takes its
    // length from the buffer and not from the frame.
    if (WebPAnimDecoderGetInfo(decoder, &info) && static_cast<int>(info.canvas_width) == width &&
        static_cast<int>(info.canvas_height) == height &&
        AllocatePicture(out, width, height, PixelFormat::RGBA8) &&
        WebPAnimDecoderGetNext(decoder, &frame, &timestamp) && frame) {
        // The frame's memory belongs to the decoder, so it is copied before the delete below.
        std::memcpy(out.pixels.data(), frame, out.pixels.size());
        status = LoadStatus::Ok;
    }
    WebPAnimDecoderDelete(decoder);
    return status;
}

// Null when there is no profile or the container cannot be parsed; the picture still loads then.
IccProfile WebpIccProfile(const std::vector<uint8_t>& bytes) {
    const WebPData data{bytes.data(), bytes.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux)
        return nullptr;
    IccProfile icc;
    WebPChunkIterator chunk;
    if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) &&
        WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        icc = MakeIccProfile({chunk.chunk.bytes, chunk.chunk.size});
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return icc;
}

} // namespace

LoadStatus DecodeWebp(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out) {
    out = Picture{};
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
        return LoadStatus::Failed;
    if (!SizeAcceptable(features.width, features.height))
        return LoadStatus::Failed;
    // libwebp decodes in one call; progress is reported around it.
    io.Progress(0);
    const LoadStatus status =
        features.has_animation
            ? DecodeFirstFrame(bytes, features.width, features.height, out)
            : DecodeStill(bytes, features.has_alpha != 0, features.width, features.height, out);
    io.Progress(100);
    // An abort during the decode takes effect only here, and the finished pixels are thrown away.
    if (status != LoadStatus::Ok || io.Aborted()) {
        out = Picture{};
        return LoadStatus::Failed;
    }
    DropOpaqueAlpha(out);
    out.icc = WebpIccProfile(bytes);
    return LoadStatus::Ok;
}

} // namespace imaging::detail
