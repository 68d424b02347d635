#include "plugins/webp/WebpDecoder.h"

#include "imaging/DecodeSupport.h"
#include "imaging/IccProfile.h"
#include "imaging/Orientation.h"
#include "imaging/decoders/RecordedResolution.h"

#include <algorithm>
#include <webp/decode.h>
#include <webp/demux.h>

namespace imaging::detail {

namespace {

// Up to this many pixels a whole decode is short even where one piece of
// input holds all of them (a flat picture: some 0.15 s for 32 MP). Larger
// pictures take a child process, which costs about a third more time.
constexpr unsigned long long kStoppablePixels = 32ULL << 20;
// The pixels one piece of input is expected to give: a few milliseconds.
constexpr unsigned long long kPiecePixels = 1ULL << 20;

// libwebp's lossless decoder holds the whole picture as 32-bit pixels of its
// own besides the output; the lossy one works a band of rows at a time.
unsigned long long DecoderBytes(int width, int height, bool lossless) {
    return lossless ? 4ULL * static_cast<unsigned long long>(width) * height : 0;
}

// libwebp reads a stream's headers (for lossless ones, also the entropy
// codes) before it spends memory on pixels. Decoding one pixel first lets a
// broken stream fail there, not after the output for its claimed size is
// allocated.
bool HeadersDecode(const uint8_t* data, size_t size) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return false;
    config.options.use_cropping = 1;
    config.options.crop_width = config.options.crop_height = 1;
    config.output.colorspace = MODE_RGBA;
    const bool ok = WebPDecode(data, size, &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    return ok;
}

// Decodes `data` into `dest` (rows `stride` apart) a piece at a time, so that
// an abort is seen between pieces. A piece is expected to give no more than
// kPiecePixels of the picture's `pixels`.
bool DecodeInPieces(const uint8_t* data, size_t size, unsigned long long pixels, WEBP_CSP_MODE mode,
                    uint8_t* dest, size_t destSize, int stride, IOControl& io) {
    WebPIDecoder* decoder = WebPINewRGB(mode, dest, destSize, stride);
    if (!decoder)
        return false;
    const unsigned long long byOutput = size * kPiecePixels / std::max(pixels, 1ULL);
    const size_t piece = std::clamp<size_t>(
        std::min<unsigned long long>(byOutput, std::clamp<size_t>(size / 64, 4096, 1u << 20)), 64,
        1u << 20);
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    for (size_t given = 0; given < size && status == VP8_STATUS_SUSPENDED;) {
        given = std::min(size, given + piece);
        status = WebPIUpdate(decoder, data, given);
        io.Progress(static_cast<int>(given * 99 / size));
        if (io.Aborted())
            break;
    }
    WebPIDelete(decoder);
    return status == VP8_STATUS_OK && !io.Aborted();
}

LoadStatus DecodeStill(const std::vector<uint8_t>& bytes, const WebPBitstreamFeatures& features,
                       IOControl& io, Picture& out) {
    const bool alpha = features.has_alpha != 0;
    const PixelFormat format = alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8;
    const unsigned long long need =
        static_cast<unsigned long long>(BytesPerRow(format, features.width)) * features.height +
        DecoderBytes(features.width, features.height, features.format == 2);
    if (!HeadersDecode(bytes.data(), bytes.size()))
        return LoadStatus::Failed;
    // A sound stream past the limit (a lossless picture near the largest
    // size) needs more memory than a decode may take: said so, not "damaged".
    if (!DecodeMemoryAcceptable(need)) {
        NoteOutOfMemory();
        return LoadStatus::OutOfMemory;
    }
    if (!AllocatePicture(out, features.width, features.height, format))
        return LoadStatus::Failed;
    return DecodeInPieces(bytes.data(), bytes.size(),
                          static_cast<unsigned long long>(features.width) * features.height,
                          alpha ? MODE_RGBA : MODE_RGB, out.pixels.data(), out.pixels.size(),
                          static_cast<int>(out.Stride()), io)
               ? LoadStatus::Ok
               : LoadStatus::Failed;
}

// The first frame of an animation as a viewer shows it: drawn at its place
// on a clear canvas. Only that frame is decoded, straight into the canvas, so
// no canvases of the animation decoder are held besides ours.
LoadStatus DecodeFirstFrame(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out) {
    const WebPData data{bytes.data(), bytes.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux)
        return LoadStatus::Failed;
    LoadStatus status = LoadStatus::Failed;
    WebPIterator frame;
    const int width = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH));
    const int height = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT));
    if (WebPDemuxGetFrame(demux, 1, &frame)) {
        WebPBitstreamFeatures features;
        const bool fits = frame.x_offset >= 0 && frame.y_offset >= 0 && frame.width > 0 &&
                          frame.height > 0 && frame.x_offset + frame.width <= width &&
                          frame.y_offset + frame.height <= height;
        const unsigned long long need = 4ULL * static_cast<unsigned long long>(width) * height +
                                        DecoderBytes(frame.width, frame.height, true);
        if (fits && SizeAcceptable(width, height) && DecodeMemoryAcceptable(need) &&
            WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features) ==
                VP8_STATUS_OK &&
            features.width == frame.width && features.height == frame.height &&
            HeadersDecode(frame.fragment.bytes, frame.fragment.size) &&
            AllocatePicture(out, width, height, PixelFormat::RGBA8)) {
            const size_t stride = out.Stride();
            uint8_t* at = out.pixels.data() + stride * frame.y_offset + 4 * size_t(frame.x_offset);
            const size_t room = stride * (frame.height - 1) + 4 * size_t(frame.width);
            if (DecodeInPieces(frame.fragment.bytes, frame.fragment.size,
                               static_cast<unsigned long long>(frame.width) * frame.height,
                               MODE_RGBA, at, room, static_cast<int>(stride), io)) {
                // Blended onto the clear canvas, a clear pixel stays clear black.
                if (frame.blend_method == WEBP_MUX_BLEND)
                    for (int y = 0; y < frame.height; ++y)
                        for (int x = 0; x < frame.width; ++x) {
                            uint8_t* px = at + stride * y + 4 * size_t(x);
                            if (px[3] == 0)
                                px[0] = px[1] = px[2] = 0;
                        }
                status = LoadStatus::Ok;
            }
        }
        WebPDemuxReleaseIterator(&frame);
    }
    WebPDemuxDelete(demux);
    return status;
}

} // namespace

bool WebpMayRunLongWithoutStop(const std::vector<uint8_t>& bytes) {
    WebPBitstreamFeatures features;
    return WebPGetFeatures(bytes.data(), bytes.size(), &features) == VP8_STATUS_OK &&
           static_cast<unsigned long long>(std::max(features.width, 0)) *
                   static_cast<unsigned long long>(std::max(features.height, 0)) >
               kStoppablePixels;
}

namespace {

// The file's own profile, read without decoding.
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

// The orientation and resolution of the file's EXIF chunk; as they are
// when there is none.
void ReadWebpExif(const std::vector<uint8_t>& bytes, Picture& out) {
    const WebPData data{bytes.data(), bytes.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux)
        return;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
        out.orientation = ExifBlockOrientation(chunk.chunk.bytes, chunk.chunk.size);
        const Resolution resolution = ExifResolution(chunk.chunk.bytes, chunk.chunk.size);
        out.dpiX = resolution.x;
        out.dpiY = resolution.y;
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
}

} // namespace

LoadStatus DecodeWebp(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out) {
    out = Picture{};
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
        return LoadStatus::Failed;
    if (!SizeAcceptable(features.width, features.height))
        return LoadStatus::Failed;
    io.Progress(0);
    const LoadStatus status = features.has_animation ? DecodeFirstFrame(bytes, io, out)
                                                     : DecodeStill(bytes, features, io, out);
    io.Progress(100);
    if (status != LoadStatus::Ok || io.Aborted()) {
        out = Picture{};
        return LoadStatus::Failed;
    }
    DropOpaqueAlpha(out);
    out.icc = WebpIccProfile(bytes);
    ReadWebpExif(bytes, out);
    return LoadStatus::Ok;
}

} // namespace imaging::detail
