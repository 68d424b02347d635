// The camera-RAW plug-in on LibRaw. Every entry point catches everything:
// nothing may unwind across the C interface.

#include "imaging/decoders/RawPluginAbi.h"

#include <libraw/libraw.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// C linkage keeps the names unmangled, so a host can look them up by plain name, and default
// visibility exports them even from a build that hides its symbols.
#define DCRAW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The literals join into one string, so each line but the last must end in a semicolon.
constexpr const char* kExtensions = ".crw;.cr2;.cr3;.nef;.nrw;.raw;.pef;.raf;.x3f;.bay;.orf;"
                                    ".srf;.sr2;.arw;.mrw;.dcr;.kdc;.dng;.rw2;.rwl;.erf;.mef;"
                                    ".mos;.3fr;.iiq;.srw";

// Kept apart from LibRaw so that dcraw_decode can tell an unreadable path from an undecodable
// file; a null path counts as unreadable.
bool CanOpen(const char* path) {
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

struct ProgressContext {
    DcrawProgressFn callback;
    void* context;
};

// LibRaw reports stages as single bits in the order it runs them.
int StagePercent(LibRaw_progress stage) {
    // Counts the position of the highest set bit: bit 5 gives 5 * 100 / 20 = 25 percent. From bit
    // 20 on the result stays at 99, so 100 is never reported from here.
    int index = 0;
    for (unsigned bits = static_cast<unsigned>(stage); bits > 1; bits >>= 1)
        ++index;
    return index * 100 / 20 > 99 ? 99 : index * 100 / 20;
}

int OnProgress(void* data, LibRaw_progress stage, int, int) {
    auto* p = static_cast<ProgressContext*>(data);
    // A non-zero return makes LibRaw cancel, which Decode sees as LIBRAW_CANCELLED_BY_CALLBACK.
    // Without a callback nothing is cancelled.
    return p->callback && p->callback(p->context, StagePercent(stage)) != 0 ? 1 : 0;
}

std::unique_ptr<LibRaw> OpenRaw(const char* path) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    // Opening reads only the metadata; the sensor data waits for unpack() in Decode, which keeps
    // dcraw_identify cheap.
    if (raw->open_file(path) != LIBRAW_SUCCESS)
        return nullptr;
    if (raw->imgdata.idata.raw_count == 0)
        return nullptr;
    return raw;
}

// Copies LibRaw's 8-bit output into a buffer that dcraw_free_image releases.
bool CopyImage(const libraw_processed_image_t& image, DcrawImage* out) {
    if (image.type != LIBRAW_IMAGE_BITMAP || image.bits != 8 ||
        (image.colors != 3 && image.colors != 1))
        return false;
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    auto* rgb = static_cast<unsigned char*>(std::malloc(pixels * 3));
    if (!rgb)
        return false;
    // The output has three bytes per pixel without row padding; a one-channel picture repeats its
    // grey value in all three.
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[i * 3 + c] = image.data[i * image.colors + (image.colors == 3 ? c : 0)];
    out->width = image.width;
    out->height = image.height;
    out->pixels = rgb;
    return true;
}

int Decode(const char* path, const DcrawOptions& options, ProgressContext& progress,
           DcrawImage* out) {
    std::unique_ptr<LibRaw> raw = OpenRaw(path);
    if (!raw)
        return DCRAW_FAILED;
    // Judged before unpack(), and in long long so that the product cannot overflow an int.
    const long long width = raw->imgdata.sizes.width;
    const long long height = raw->imgdata.sizes.height;
    if (width <= 0 || height <= 0 || width * height > options.maxPixels)
        return DCRAW_FAILED;
    libraw_output_params_t& params = raw->imgdata.params;
    params.use_camera_wb = options.useCameraWB ? 1 : 0;
    params.user_qual = options.quickInterpolate ? 0 : -1; // 0 = bilinear, -1 = LibRaw's best
    // CopyImage refuses any other depth.
    params.output_bps = 8;
    raw->set_progress_handler(OnProgress, &progress);
    // Both steps share one status, so a cancel in either is reported as aborted; that test must
    // precede the general failure test.
    int status = raw->unpack();
    if (status == LIBRAW_SUCCESS)
        status = raw->dcraw_process();
    if (status == LIBRAW_CANCELLED_BY_CALLBACK)
        return DCRAW_ABORTED;
    if (status != LIBRAW_SUCCESS)
        return DCRAW_FAILED;
    int error = 0;
    libraw_processed_image_t* image = raw->dcraw_make_mem_image(&error);
    if (!image)
        return DCRAW_FAILED;
    const bool copied = CopyImage(*image, out);
    // LibRaw's buffer is released whether or not the copy succeeded.
    LibRaw::dcraw_clear_mem(image);
    return copied ? DCRAW_OK : DCRAW_FAILED;
}

} // namespace

DCRAW_EXPORT int dcraw_abi_version(void) {
    return DCRAWLIB_ABI_VERSION;
}

DCRAW_EXPORT const char* dcraw_extensions(void) {
    return kExtensions;
}

DCRAW_EXPORT int dcraw_identify(const char* path) {
    try {
        return CanOpen(path) && OpenRaw(path) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

DCRAW_EXPORT int dcraw_decode(const char* path, const DcrawOptions* options,
                              DcrawProgressFn progress, void* context, DcrawImage* out) {
    if (!out || !options)
        return DCRAW_FAILED;
    *out = DcrawImage{0, 0, nullptr};
    if (!CanOpen(path))
        return DCRAW_OPEN_FAILED;
    ProgressContext reporter{progress, context};
    try {
        return Decode(path, *options, reporter, out);
    } catch (...) {
        // The picture was emptied before the try, so this frees either a finished buffer or null,
        // which free() ignores.
        dcraw_free_image(out);
        return DCRAW_FAILED;
    }
}

DCRAW_EXPORT void dcraw_free_image(DcrawImage* image) {
    if (!image)
        return;
    // Clearing the struct afterwards makes a second call on it harmless.
    std::free(image->pixels);
    *image = DcrawImage{0, 0, nullptr};
}
