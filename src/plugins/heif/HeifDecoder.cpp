#include "plugins/heif/HeifDecoder.h"

#include "imaging/DecodeSupport.h"
#include "imaging/IccProfile.h"
#include "imaging/Orientation.h"
#include "imaging/decoders/RecordedResolution.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace imaging::detail {

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// libheif reports progress only for some steps (grid tiles among them); it
// has no way to stop a decode, so an abort is noticed when it returns.
struct Progress {
    IOControl* io;
    int max = 0;
};

void OnStart(heif_progress_step, int maxProgress, void* data) {
    static_cast<Progress*>(data)->max = std::max(1, maxProgress);
}

void OnProgress(heif_progress_step, int progress, void* data) {
    auto* p = static_cast<Progress*>(data);
    if (p->max > 0)
        p->io->Progress(std::clamp(progress * 90 / p->max, 0, 90));
}

void OnEnd(heif_progress_step, void*) {}

// A profile of its own ("prof" or "rICC"); colour given as code points
// (nclx) is taken as sRGB.
IccProfile ProfileOf(const heif_image_handle* handle) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    const size_t profileSize = heif_image_handle_get_raw_color_profile_size(handle);
    if ((type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) ||
        profileSize == 0 || profileSize > (16u << 20))
        return nullptr;
    std::vector<uint8_t> profile(profileSize);
    if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
        return nullptr;
    return MakeIccProfile(profile);
}

// The boxes of [from, end): calls `each(type, body, bodySize)` for each one
// until it returns true; false when none did or they do not hold together.
template <typename Each> bool ForEachBox(const uint8_t* from, const uint8_t* end, Each each) {
    while (end - from >= 8) {
        uint64_t size =
            uint64_t{from[0]} << 24 | uint64_t{from[1]} << 16 | uint64_t{from[2]} << 8 | from[3];
        size_t header = 8;
        if (size == 1) {
            if (end - from < 16)
                return false;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | from[i];
            header = 16;
        } else if (size == 0) {
            size = static_cast<uint64_t>(end - from);
        }
        if (size < header || size > static_cast<uint64_t>(end - from))
            return false;
        if (each(from + 4, from + header, static_cast<size_t>(size - header)))
            return true;
        from += size;
    }
    return false;
}

bool IsType(const uint8_t* type, const char* name) {
    return std::memcmp(type, name, 4) == 0;
}

// Whether the file turns or mirrors its picture by its own boxes (irot,
// imir), as avifenc writes the Exif orientation; heif-enc leaves that to the
// Exif item alone.
bool TurnedByBoxes(const std::vector<uint8_t>& bytes) {
    const uint8_t* begin = bytes.data();
    return ForEachBox(
        begin, begin + bytes.size(), [](const uint8_t* type, const uint8_t* body, size_t size) {
            if (!IsType(type, "meta") || size < 4)
                return false;
            return ForEachBox(
                body + 4, body + size, [](const uint8_t* t, const uint8_t* b, size_t s) {
                    return IsType(t, "iprp") &&
                           ForEachBox(
                               b, b + s, [](const uint8_t* t2, const uint8_t* b2, size_t s2) {
                                   return IsType(t2, "ipco") &&
                                          ForEachBox(b2, b2 + s2,
                                                     [](const uint8_t* t3, const uint8_t*, size_t) {
                                                         return IsType(t3, "irot") ||
                                                                IsType(t3, "imir");
                                                     });
                               });
                });
        });
}

// The picture's Exif item without the 4-byte offset to its TIFF structure
// that leads it; empty when there is none.
std::vector<uint8_t> ExifItem(const heif_image_handle* handle) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) != 1)
        return {};
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size < 4 || size > (16u << 20))
        return {};
    std::vector<uint8_t> exif(size);
    if (heif_image_handle_get_metadata(handle, id, exif.data()).code != heif_error_Ok)
        return {};
    const size_t offset =
        size_t{exif[0]} << 24 | size_t{exif[1]} << 16 | size_t{exif[2]} << 8 | exif[3];
    if (offset > size - 4)
        return {};
    exif.erase(exif.begin(), exif.begin() + 4 + static_cast<std::ptrdiff_t>(offset));
    return exif;
}

// The Exif item's resolution, and its orientation unless the boxes turn the
// picture already.
void ReadExifItem(const std::vector<uint8_t>& bytes, const heif_image_handle* handle,
                  Picture& out) {
    const std::vector<uint8_t> exif = ExifItem(handle);
    if (exif.empty())
        return;
    const Resolution resolution = ExifResolution(exif.data(), exif.size());
    out.dpiX = resolution.x;
    out.dpiY = resolution.y;
    if (AutoOrient() && !TurnedByBoxes(bytes))
        out.orientation = ExifBlockOrientation(exif.data(), exif.size());
}

using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

// The file's primary picture, its boxes read but nothing decoded.
bool OpenPrimary(const std::vector<uint8_t>& bytes, Context& context, Handle& handle) {
    context.reset(heif_context_alloc());
    if (!context)
        return false;
    // Decoding threads of its own would compete with the pictures loaded ahead.
    heif_context_set_max_decoding_threads(context.get(), 1);
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(),
                                                   nullptr)
            .code != heif_error_Ok)
        return false;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok ||
        !rawHandle)
        return false;
    handle.reset(rawHandle);
    return true;
}

} // namespace

LoadStatus DecodeHeif(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out) {
    out = Picture{};
    Context context;
    Handle handle;
    if (!OpenPrimary(bytes, context, handle))
        return LoadStatus::Failed;
    // The size the header claims is judged before anything is decoded.
    if (!SizeAcceptable(heif_image_handle_get_width(handle.get()),
                        heif_image_handle_get_height(handle.get())))
        return LoadStatus::Failed;
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;

    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options)
        return LoadStatus::Failed;
    Progress progress{&io};
    options->convert_hdr_to_8bit = 1;
    // The file's own turn and mirror, unless pictures are shown as stored.
    options->ignore_transformations = AutoOrient() ? 0 : 1;
    options->start_progress = OnStart;
    options->on_progress = OnProgress;
    options->end_progress = OnEnd;
    options->progress_user_data = &progress;
    io.Progress(0);
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          options.get())
                .code != heif_error_Ok ||
        !rawImage)
        return LoadStatus::Failed;
    std::unique_ptr<heif_image, ImageRelease> image(rawImage);
    if (io.Aborted())
        return LoadStatus::Failed;

    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8 ||
        !ReservePicture(out, width, height, alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8) ||
        stride < static_cast<int>(out.Stride())) {
        out = Picture{};
        return LoadStatus::Failed;
    }
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle.get());
    std::vector<uint8_t> row(out.Stride());
    RowProgress rows(io, height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = plane + static_cast<size_t>(stride) * static_cast<size_t>(y);
        if (premultiplied) {
            std::copy(src, src + out.Stride(), row.begin());
            UnpremultiplyRow(row.data(), width, 4);
            src = row.data();
        }
        AppendRow(out, src);
        if (!rows.Done(y)) {
            out = Picture{};
            return LoadStatus::Failed;
        }
    }
    rows.Finish();
    DropOpaqueAlpha(out);
    out.icc = ProfileOf(handle.get());
    ReadExifItem(bytes, handle.get(), out);
    return LoadStatus::Ok;
}

} // namespace imaging::detail
