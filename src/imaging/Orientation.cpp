/*
 * Reads orientation tags from JPEG, PNG and bare Exif data, and rearranges a picture's pixels so
 * that it is stored as shown. Tag values pass through ValidOrientation, so later code sees only 1
 * to 8. TurnPixelsUpright fills a new buffer by asking SourceOf where each shown pixel is stored,
 * then replaces the old one. It does not consult the automatic-orientation switch, which is kept
 * here for callers to query.
 */
#include "imaging/Orientation.h"

#include "imaging/DecodeSupport.h"
#include "imaging/ExifThumbnail.h"
#include "imaging/PngChunks.h"

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace imaging {

namespace {

std::atomic<bool> gAutoOrient{true};

// Where the shown pixel (u, v) of a picture stored w x h comes from.
struct SourceOf {
    // w and h are the stored sides, not the shown ones. With orientation 6 and a stored 4 x 3
    // picture, shown (0, 0) comes from (0, 2): the bottom-left pixel moves to the top left.
    int orientation, w, h;
    std::pair<int, int> operator()(int u, int v) const {
        switch (orientation) {
        case 2:
            return {w - 1 - u, v};
        case 3:
            return {w - 1 - u, h - 1 - v};
        case 4:
            return {u, h - 1 - v};
        case 5:
            return {v, u};
        case 6:
            return {v, h - 1 - u};
        case 7:
            return {w - 1 - v, h - 1 - u};
        case 8:
            return {w - 1 - v, u};
        default:
            return {u, v};
        }
    }
};

// Pixels are packed from the highest bit down: x = 10 is in byte 1, shifted right by 5.
bool BitAt(const uint8_t* row, int x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

} // namespace

void SetAutoOrient(bool on) {
    gAutoOrient.store(on, std::memory_order_relaxed);
}

bool AutoOrient() {
    return gAutoOrient.load(std::memory_order_relaxed);
}

int ValidOrientation(long long value) {
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

bool TurnPixelsUpright(Picture& picture) {
    const int orientation = ValidOrientation(picture.orientation);
    // Succeeds even without pixels, and also resets an invalid tag to 1.
    if (orientation == 1) {
        picture.orientation = 1;
        return true;
    }
    // The buffer must hold all rows, since the loops below read it without further checks.
    if (!picture.HasPixels() || picture.IsEmpty() ||
        picture.pixels.size() < picture.Stride() * static_cast<size_t>(picture.height))
        return false;
    const int w = picture.width, h = picture.height;
    const int shownW = SwapsSides(orientation) ? h : w;
    const int shownH = SwapsSides(orientation) ? w : h;
    const size_t srcStride = picture.Stride();
    const size_t dstStride = static_cast<size_t>(BytesPerRow(picture.format, shownW));
    std::vector<uint8_t> turned;
    try {
        // The zero fill matters for Bilevel, where the loop only sets bits and never clears them.
        turned.assign(dstStride * static_cast<size_t>(shownH), 0);
    } catch (const std::bad_alloc&) {
        detail::NoteOutOfMemory();
        return false;
    }
    const SourceOf source{orientation, w, h};
    const uint8_t* src = picture.pixels.data();
    if (picture.format == PixelFormat::Bilevel) {
        for (int v = 0; v < shownH; ++v) {
            uint8_t* row = turned.data() + dstStride * static_cast<size_t>(v);
            for (int u = 0; u < shownW; ++u) {
                const auto [x, y] = source(u, v);
                if (BitAt(src + srcStride * static_cast<size_t>(y), x))
                    row[u >> 3] |= static_cast<uint8_t>(0x80 >> (u & 7));
            }
        }
    } else {
        // A row one pixel wide gives the bytes per pixel for the formats other than Bilevel.
        const int bpp = BytesPerRow(picture.format, 1);
        for (int v = 0; v < shownH; ++v) {
            uint8_t* row = turned.data() + dstStride * static_cast<size_t>(v);
            for (int u = 0; u < shownW; ++u, row += bpp) {
                const auto [x, y] = source(u, v);
                const uint8_t* from =
                    src + srcStride * static_cast<size_t>(y) + static_cast<size_t>(x) * bpp;
                for (int c = 0; c < bpp; ++c)
                    row[c] = from[c];
            }
        }
    }
    // The picture changes only from here on, after the last step that can fail.
    picture.pixels = std::move(turned);
    picture.width = shownW;
    picture.height = shownH;
    // A quarter turn exchanges the axes, so the resolutions must follow their sides.
    if (SwapsSides(orientation))
        std::swap(picture.dpiX, picture.dpiY);
    picture.orientation = 1;
    return true;
}

namespace detail {

int JpegExifOrientation(const uint8_t* data, size_t size) {
    int value = 1;
    return FindExifOrientation(data, size, value) ? ValidOrientation(value) : 1;
}

int ExifBlockOrientation(const uint8_t* data, size_t size) {
    int value = 1;
    return ExifTiffOrientation(data, size, value) ? ValidOrientation(value) : 1;
}

int PngExifOrientation(const uint8_t* data, size_t size) {
    // eXIf may follow the image data, so the walk goes on to the end.
    PngChunks chunks({data, size});
    PngChunk chunk;
    // The first eXIf chunk decides; a chunk that is not whole ends the walk, leaving the
    // orientation at 1.
    while (chunks.Next(chunk) && chunk.whole && !chunk.Is("IEND"))
        if (chunk.Is("eXIf"))
            return ExifBlockOrientation(chunk.data, chunk.length);
    return 1;
}

} // namespace detail

} // namespace imaging
