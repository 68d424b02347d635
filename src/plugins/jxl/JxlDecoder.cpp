#include "plugins/jxl/JxlDecoder.h"

#include "imaging/DecodeSupport.h"
#include "imaging/IccProfile.h"
#include "imaging/Orientation.h"

#include <chrono>
#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/parallel_runner.h>

namespace imaging::detail {

namespace {

bool IsSrgb(const JxlColorEncoding& e) {
    return e.color_space != JXL_COLOR_SPACE_XYB && e.color_space != JXL_COLOR_SPACE_UNKNOWN &&
           e.white_point == JXL_WHITE_POINT_D65 &&
           e.transfer_function == JXL_TRANSFER_FUNCTION_SRGB &&
           (e.color_space == JXL_COLOR_SPACE_GRAY || e.primaries == JXL_PRIMARIES_SRGB);
}

// The profile of the pixels libjxl gives, unless they are plain sRGB (the
// common case, which needs none).
IccProfile ProfileOfPixels(const JxlDecoder* dec) {
    JxlColorEncoding encoding{};
    if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                           &encoding) == JXL_DEC_SUCCESS &&
        IsSrgb(encoding))
        return nullptr;
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS ||
        size == 0 || size > kMaxIccProfileBytes)
        return nullptr;
    std::vector<uint8_t> profile(size);
    if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(),
                                       size) != JXL_DEC_SUCCESS)
        return nullptr;
    return MakeIccProfile(profile);
}

// Lossy files whose maker gave an ICC profile would otherwise come out in
// linear sRGB, which only a colour-managed reader shows right: they are asked
// for sRGB, as common viewers show them.
void PreferSrgbForIccOriginals(JxlDecoder* dec, const JxlBasicInfo& info) {
    JxlColorEncoding original{};
    if (info.uses_original_profile ||
        JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                           &original) == JXL_DEC_SUCCESS)
        return;
    JxlColorEncoding srgb{};
    srgb.color_space = info.num_color_channels == 1 ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
    srgb.white_point = JXL_WHITE_POINT_D65;
    srgb.primaries = JXL_PRIMARIES_SRGB;
    srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    JxlDecoderSetPreferredColorProfile(dec, &srgb);
}

// libjxl hands all its work to a runner as items (groups of 256 x 256
// pixels, rows of the output). This one runs them in turn on the calling
// thread, as libjxl does without a runner, and reports progress between
// them. It never stops early: libjxl 0.7 takes a runner's failure in some
// places as a broken invariant and aborts the whole process, so a cancel
// ends the decoding child instead.
struct Runner {
    IOControl* io;
    int percent = 0;
    std::chrono::steady_clock::time_point told{};
};

JxlParallelRetCode RunInTurn(void* opaque, void* jxlOpaque, JxlParallelRunInit init,
                             JxlParallelRunFunction run, uint32_t start, uint32_t end) {
    auto* runner = static_cast<Runner*>(opaque);
    if (const JxlParallelRetCode ret = init(jxlOpaque, 1); ret != 0)
        return ret;
    for (uint32_t i = start; i < end; ++i) {
        // Every 10 ms rather than after each of the hundreds of items of a photo.
        const auto now = std::chrono::steady_clock::now();
        if (now - runner->told >= std::chrono::milliseconds(10)) {
            runner->told = now;
            runner->io->Progress(runner->percent);
        }
        run(jxlOpaque, i, 0);
    }
    return 0;
}

} // namespace

LoadStatus DecodeJxl(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out) {
    out = Picture{};
    JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    if (!decoder)
        return LoadStatus::Failed;
    JxlDecoder* dec = decoder.get();
    Runner runner{&io};
    // The file's own orientation, unless pictures are shown as stored.
    if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                           JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(dec, AutoOrient() ? JXL_FALSE : JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(dec, RunInTurn, &runner) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec, bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
        return LoadStatus::Failed;
    JxlDecoderCloseInput(dec);

    JxlBasicInfo info{};
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    Picture picture;
    IccProfile icc;
    io.Progress(0);
    for (;;) {
        if (io.Aborted())
            return LoadStatus::Failed;
        switch (JxlDecoderProcessInput(dec)) {
        case JXL_DEC_BASIC_INFO: {
            if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS ||
                !SizeAcceptable(info.xsize, info.ysize))
                return LoadStatus::Failed;
            const int color = info.num_color_channels == 1 ? 1 : 3;
            format.num_channels = static_cast<uint32_t>(color + (info.alpha_bits > 0 ? 1 : 0));
            // libjxl holds the whole frame as 32-bit samples beside our
            // 8-bit copy; past the limit its own checks end the process.
            const unsigned long long pixels =
                static_cast<unsigned long long>(info.xsize) * info.ysize;
            if (!DecodeMemoryAcceptable(pixels * format.num_channels * 5)) {
                NoteOutOfMemory();
                return LoadStatus::OutOfMemory;
            }
            break;
        }
        case JXL_DEC_COLOR_ENCODING:
            PreferSrgbForIccOriginals(dec, info);
            icc = ProfileOfPixels(dec);
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            // Turned pictures come out with the sides swapped.
            const bool swap = AutoOrient() && SwapsSides(static_cast<int>(info.orientation));
            const auto w = static_cast<int>(swap ? info.ysize : info.xsize);
            const auto h = static_cast<int>(swap ? info.xsize : info.ysize);
            size_t needed = 0;
            if (!AllocatePicture(picture, w, h,
                                 FormatForChannels(static_cast<int>(format.num_channels))) ||
                JxlDecoderImageOutBufferSize(dec, &format, &needed) != JXL_DEC_SUCCESS ||
                needed != picture.pixels.size() ||
                JxlDecoderSetImageOutBuffer(dec, &format, picture.pixels.data(), needed) !=
                    JXL_DEC_SUCCESS)
                return LoadStatus::Failed;
            runner.percent = 10;
            io.Progress(10);
            break;
        }
        case JXL_DEC_FULL_IMAGE: {
            // The first frame is the picture; an animation's others are left.
            if (picture.IsEmpty())
                return LoadStatus::Failed;
            if (HasAlpha(picture.format) && info.alpha_premultiplied) {
                const int channels = BytesPerRow(picture.format, 1);
                for (int y = 0; y < picture.height; ++y)
                    UnpremultiplyRow(picture.pixels.data() + picture.Stride() * y, picture.width,
                                     channels);
            }
            io.Progress(100);
            if (io.Aborted())
                return LoadStatus::Failed;
            DropOpaqueAlpha(picture);
            picture.icc = icc;
            out = std::move(picture);
            return LoadStatus::Ok;
        }
        default:
            // An error, input that ends early, or the end without a picture.
            return LoadStatus::Failed;
        }
    }
}

} // namespace imaging::detail
