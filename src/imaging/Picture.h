#pragma once

// The decoded form of one picture (one frame), as the PDF writer takes it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace imaging {

enum class PixelFormat {
    Bilevel, // 1 bit per pixel, rows padded to whole bytes, bit set = white (PDF DeviceGray)
    Gray8,   // 1 byte per pixel
    GrayA8,  // gray then alpha
    RGB8,    // 3 bytes per pixel
    RGBA8,   // red, green, blue, alpha (straight, not premultiplied)
};

int BytesPerRow(PixelFormat format, int width);
bool HasAlpha(PixelFormat format);
// 8-bit samples per pixel: 1 gray, 2 gray+alpha, 3 RGB, anything else RGBA.
PixelFormat FormatForChannels(int channels);

// Leaves elements default-initialised, so a buffer about to be filled by a
// read is not cleared first (for bytes, clearing costs as much as the read).
template <class T> struct DefaultInitAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U> struct rebind { using other = DefaultInitAllocator<U>; };
    template <class U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The bytes of a file as read, whole.
using FileBytes = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

// A JPEG file that can go into a PDF unchanged: 8-bit baseline or progressive
// Huffman coding with 1, 3 or 4 components. The file is read once, whole, at
// load; the bytes judged then are the bytes written, so a file changed in
// between cannot slip in unchecked. Its pixels are decoded only when
// something other than passthrough needs them.
struct JpegSource {
    std::shared_ptr<const FileBytes> bytes; // the whole file
    int components = 0;                     // 1 gray, 3 YCbCr/RGB, 4 CMYK/YCCK
    bool adobeInverted =
        false; // Adobe APP14 CMYK: stored inverted, needs /Decode [1 0 1 0 1 0 1 0]
};

// An embedded colour profile's bytes, shared between copies of a picture.
using IccProfile = std::shared_ptr<const std::vector<uint8_t>>;

struct PngSource;    // PngSource.h
struct TiffG4Source; // TiffG4Source.h
struct PageText;     // PageText.h
struct EncodedImage; // PdfImageStream.h

struct Picture {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::RGB8;
    std::vector<uint8_t> pixels;      // height rows of BytesPerRow(format, width) bytes; empty when
                                      // only the JPEG source is held
    std::shared_ptr<JpegSource> jpeg; // set when the picture came from a passthrough-able JPEG
    // How the stored pixels (or JPEG source) are turned to be shown upright,
    // as the Orientation tag numbers it (Orientation.h); width and height
    // are always the stored ones.
    int orientation = 1;
    IccProfile icc; // the colour profile the file carries, if any
    // The resolution the file records for the stored pixels, 0 when none.
    double dpiX = 0;
    double dpiY = 0;
    // The stored size the page places the picture by when its pixels were
    // brought down for a resolution cap, so it is drawn as the original
    // would be; 0: its own size.
    int placedWidth = 0;
    int placedHeight = 0;
    // Set, with no pixels, when a PNG is to go in unchanged under Flate.
    std::shared_ptr<const PngSource> png;
    // Set, with no pixels, when a TIFF page's G4 strip is to go in unchanged.
    std::shared_ptr<const TiffG4Source> g4;
    // The image coded ahead on a worker thread; its pixels are then dropped.
    std::shared_ptr<const EncodedImage> encoded;
    // Resampled from a photograph (a JPEG): DCT coding may then halve the
    // chroma as the source did.
    bool photo = false;
    // The words read on it for a text layer; null when none was asked for.
    std::shared_ptr<const PageText> text;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool HasPixels() const { return !pixels.empty(); }
    size_t Stride() const { return static_cast<size_t>(BytesPerRow(format, width)); }
};

// Composites an alpha channel onto white; pictures without alpha are unchanged.
void RemoveAlphaChannel(Picture& picture);

} // namespace imaging
