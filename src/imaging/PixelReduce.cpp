/*
 * Reduces a picture in size or depth, rewriting its pixels and the fields that describe them
 * together. Shrinking averages whole bytes, so a 1-bit picture is first unpacked to gray, scaled,
 * and then thresholded back to bits. Going to 1 bit passes through gray, and the threshold can
 * come from the picture's own histogram. Steps that make the data smaller per pixel work inside
 * the existing buffer, while scaling and unpacking build a second one and swap it in at the end.
 * Wherever a step returns false, the picture is as it was before the call.
 */
#include "imaging/PixelReduce.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

namespace imaging {
namespace {

// Which source pixels each destination pixel covers along one axis, with the
// weight of each in 1/65536 of the destination pixel; the weights of one
// destination pixel sum to 65536.
struct Span {
    int first = 0;
    // Entry k belongs to source pixel first + k; the covered pixels are consecutive.
    std::vector<uint32_t> weights;
};

// Shrinking 5 to 2, pixel 0 covers [0, 5) in half-pixel units: source pixels 0, 1 and 2 with
// overlaps 2, 2 and 1, giving weights 26214, 26214 and 13107. These sum to 65535, so the last one
// becomes 13108.
std::vector<Span> Spans(int from, int to) {
    std::vector<Span> spans(static_cast<size_t>(to));
    // In units of 1/to of a source pixel, destination pixel d covers
    // [d * from, (d + 1) * from).
    for (int d = 0; d < to; ++d) {
        const int64_t begin = static_cast<int64_t>(d) * from;
        const int64_t end = begin + from;
        Span& span = spans[static_cast<size_t>(d)];
        span.first = static_cast<int>(begin / to);
        // The end is exclusive. Without the - 1, the last destination pixel would also list source
        // pixel `from`, one past the edge.
        const int last = static_cast<int>((end - 1) / to);
        uint32_t sum = 0;
        for (int s = span.first; s <= last; ++s) {
            const int64_t lo = std::max<int64_t>(begin, static_cast<int64_t>(s) * to);
            const int64_t hi = std::min<int64_t>(end, static_cast<int64_t>(s + 1) * to);
            const auto w = static_cast<uint32_t>((hi - lo) * 65536 / from);
            span.weights.push_back(w);
            sum += w;
        }
        span.weights.back() += 65536 - sum; // rounding left over
    }
    return spans;
}

} // namespace

bool ShrinkPicture(Picture& picture, int w, int h, const std::atomic<bool>* abort) {
    if (picture.format != PixelFormat::Gray8 && picture.format != PixelFormat::RGB8)
        return false;
    // Both stored sides must be at least 1, as std::clamp needs its lower bound no higher than its
    // upper.
    w = std::clamp(w, 1, picture.width);
    h = std::clamp(h, 1, picture.height);
    if (w == picture.width && h == picture.height)
        return true;
    const int channels = picture.format == PixelFormat::RGB8 ? 3 : 1;
    try {
        const std::vector<Span> xs = Spans(picture.width, w);
        const std::vector<Span> ys = Spans(picture.height, h);
        const size_t outRow = static_cast<size_t>(w) * channels;
        std::vector<uint8_t> out(outRow * static_cast<size_t>(h));
        // One destination row at a time: the source rows it covers are first
        // summed down (weighted), then across.
        std::vector<uint32_t> column(static_cast<size_t>(picture.width) * channels);
        const size_t stride = picture.Stride();
        for (int dy = 0; dy < h; ++dy) {
            // Stopping here costs nothing but the work done: the rows so far are in `out`, and the
            // picture is still untouched.
            if (abort && abort->load(std::memory_order_relaxed))
                return false;
            std::fill(column.begin(), column.end(), 0);
            const Span& sy = ys[static_cast<size_t>(dy)];
            for (size_t k = 0; k < sy.weights.size(); ++k) {
                const uint8_t* src = picture.pixels.data() + stride * (sy.first + k);
                const uint32_t wy = sy.weights[k];
                // The weights of one span sum to 65536, so an entry reaches at most 255 * 65536 =
                // 16711680 and fits 32 bits.
                for (size_t i = 0; i < column.size(); ++i)
                    column[i] += src[i] * wy;
            }
            uint8_t* dest = out.data() + outRow * dy;
            for (int dx = 0; dx < w; ++dx) {
                const Span& sx = xs[static_cast<size_t>(dx)];
                for (int c = 0; c < channels; ++c) {
                    // Both weightings together scale a sample by 2^32, hence 64 bits here and the
                    // shift by 32 below, with 2^31 added to round to nearest.
                    uint64_t sum = 0;
                    for (size_t k = 0; k < sx.weights.size(); ++k)
                        sum += static_cast<uint64_t>(column[(sx.first + k) * channels + c]) *
                               sx.weights[k];
                    dest[dx * channels + c] =
                        static_cast<uint8_t>(std::min<uint64_t>(255, (sum + (1ull << 31)) >> 32));
                }
            }
        }
        picture.pixels = std::move(out);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Set only after the new pixels are in place. The resolution and placed size fields are not
    // adjusted here.
    picture.width = w;
    picture.height = h;
    return true;
}

bool ToGray(Picture& picture) {
    if (picture.format == PixelFormat::Gray8)
        return true;
    if (picture.format != PixelFormat::RGB8)
        return false;
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    uint8_t* data = picture.pixels.data();
    // In place: gray pixel i is written where RGB pixel i started or before.
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = data + i * 3;
        // The weights sum to 65536, so white stays 255; pure red gives (19595 * 255 + 32768) >> 16
        // = 76.
        data[i] = static_cast<uint8_t>((19595 * p[0] + 38470 * p[1] + 7471 * p[2] + 32768) >> 16);
    }
    picture.pixels.resize(count);
    picture.format = PixelFormat::Gray8;
    return true;
}

bool UnpackBilevel(Picture& picture) {
    if (picture.format != PixelFormat::Bilevel)
        return picture.format == PixelFormat::Gray8;
    const size_t width = static_cast<size_t>(picture.width);
    const size_t stride = picture.Stride();
    try {
        // Each bit grows to a byte, so writing in place would overrun bits not yet read.
        std::vector<uint8_t> gray(width * static_cast<size_t>(picture.height));
        for (int y = 0; y < picture.height; ++y) {
            const uint8_t* src = picture.pixels.data() + stride * y;
            uint8_t* dest = gray.data() + width * y;
            for (size_t x = 0; x < width; ++x)
                dest[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        }
        picture.pixels = std::move(gray);
    } catch (const std::bad_alloc&) {
        return false;
    }
    picture.format = PixelFormat::Gray8;
    return true;
}

// Every byte counts as one level and the format is not checked, so the picture must be Gray8. With
// no pixels, or only one level, no split exists and the result is 128.
int OtsuThreshold(const Picture& gray) {
    std::array<uint64_t, 256> histogram{};
    for (uint8_t v : gray.pixels)
        ++histogram[v];
    const uint64_t total = gray.pixels.size();
    double sumAll = 0;
    for (int i = 0; i < 256; ++i)
        sumAll += static_cast<double>(i) * histogram[static_cast<size_t>(i)];
    double sumBelow = 0, best = -1;
    uint64_t below = 0;
    int threshold = 128;
    // Split between t - 1 and t: levels below t are one class.
    for (int t = 1; t < 256; ++t) {
        below += histogram[static_cast<size_t>(t - 1)];
        sumBelow += static_cast<double>(t - 1) * histogram[static_cast<size_t>(t - 1)];
        // An empty class has no mean; this also keeps the divisions below from dividing by zero.
        if (below == 0 || below == total)
            continue;
        const double wb = static_cast<double>(below), wf = static_cast<double>(total - below);
        const double mb = sumBelow / wb, mf = (sumAll - sumBelow) / wf;
        const double between = wb * wf * (mb - mf) * (mb - mf);
        // Strictly greater, so the lowest of equal splits wins: with half the pixels at 10 and
        // half at 200, every t from 11 to 200 scores the same and 11 is returned.
        if (between > best) {
            best = between;
            threshold = t;
        }
    }
    return threshold;
}

bool ToBilevel(Picture& picture, int threshold) {
    if (picture.format == PixelFormat::Bilevel)
        return true;
    if (!ToGray(picture))
        return false;
    // Any negative value selects Otsu's, and only after ToGray, since the histogram needs gray
    // bytes. A threshold of 0 makes everything white, one above 255 everything black.
    if (threshold < 0)
        threshold = OtsuThreshold(picture);
    const size_t rowBytes = static_cast<size_t>(BytesPerRow(PixelFormat::Bilevel, picture.width));
    const size_t width = static_cast<size_t>(picture.width);
    // In place too: a 1-bit row never reaches past the gray row it comes from.
    uint8_t* data = picture.pixels.data();
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* src = data + width * y;
        uint8_t* dest = data + rowBytes * y;
        for (size_t byte = 0; byte < rowBytes; ++byte) {
            // Gathered in a local because dest[byte] may be one of the gray samples being read. At
            // width 10, the second byte holds pixels 8 and 9 and its low six bits (0x3F) are
            // padding.
            uint8_t bits = 0;
            for (size_t b = 0; b < 8; ++b) {
                const size_t x = byte * 8 + b;
                // Bit set = white; the padding bits stay white.
                if (x >= width || src[x] >= threshold)
                    bits |= static_cast<uint8_t>(0x80 >> b);
            }
            dest[byte] = bits;
        }
    }
    picture.pixels.resize(rowBytes * static_cast<size_t>(picture.height));
    picture.format = PixelFormat::Bilevel;
    return true;
}

} // namespace imaging
