#include "imaging/decoders/JpegMarkerWalk.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace imaging::detail {

namespace {

// A window onto the file, refilled as the walk moves forward.
class Window {
public:
    Window(const JpegByteReader& read, long long size) : read_(read), size_(size) {}

    // Makes [pos, pos + count) readable through At; false past the end.
    bool Ensure(long long pos, size_t count) {
        if (pos < 0 || static_cast<long long>(count) > size_ - pos)
            return false;
        if (pos >= start_ && pos + static_cast<long long>(count) <= start_ + filled_)
            return true;
        const size_t want = std::min<long long>(std::max(count, kChunk), size_ - pos);
        buffer_.resize(want);
        if (!read_(pos, want, buffer_.data()))
            return false;
        start_ = pos;
        filled_ = static_cast<long long>(want);
        return true;
    }
    uint8_t At(long long pos) const { return buffer_[static_cast<size_t>(pos - start_)]; }
    const uint8_t* Pointer(long long pos) const {
        return buffer_.data() + static_cast<size_t>(pos - start_);
    }
    // Bytes readable from `pos` without another read.
    long long Available(long long pos) const { return start_ + filled_ - pos; }
    long long Size() const { return size_; }

private:
    static constexpr size_t kChunk = 1u << 20;
    const JpegByteReader& read_;
    long long size_;
    std::vector<uint8_t> buffer_;
    long long start_ = 0;
    long long filled_ = 0;
};

bool IsFrameMarker(int m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Segments a file may hold between its scans.
bool AllowedBetweenScans(int m) {
    return m == 0xC4 || m == 0xDB || m == 0xDD || m == 0xDC || m == 0xFE || m == 0xDA ||
           (m >= 0xE0 && m <= 0xEF);
}

int Big16(const uint8_t* p) {
    return (p[0] << 8) | p[1];
}

// 8 x 8 blocks of every component of the frame whose segment body is `p`.
long long FrameBlocks(const uint8_t* p, int length) {
    if (length < 6)
        return -1;
    const long long height = Big16(p + 1), width = Big16(p + 3);
    const int count = p[5];
    if (width == 0 || height == 0 || count == 0 || length < 6 + 3 * count)
        return -1;
    int hmax = 1, vmax = 1;
    for (int c = 0; c < count; ++c) {
        hmax = std::max(hmax, p[6 + 3 * c + 1] >> 4);
        vmax = std::max(vmax, p[6 + 3 * c + 1] & 15);
    }
    long long blocks = 0;
    for (int c = 0; c < count; ++c) {
        const int h = std::max(1, p[6 + 3 * c + 1] >> 4), v = std::max(1, p[6 + 3 * c + 1] & 15);
        const long long w = (width * h + hmax - 1) / hmax, ht = (height * v + vmax - 1) / vmax;
        blocks += ((w + 7) / 8) * ((ht + 7) / 8);
    }
    return blocks;
}

// Follows scan data from `pos` to the marker that ends it; false when the
// file ends first. Counts the coded bytes.
bool SkipScanData(Window& w, long long& pos, long long& coded) {
    for (;;) {
        if (!w.Ensure(pos, 2))
            return false;
        const long long span = w.Available(pos) - 1; // keeps the byte after 0xFF in view
        const auto* begin = w.Pointer(pos);
        const auto* ff = static_cast<const uint8_t*>(std::memchr(begin, 0xFF, span));
        if (!ff) {
            coded += span;
            pos += span;
            continue;
        }
        coded += ff - begin;
        pos += ff - begin;
        const int next = w.At(pos + 1);
        if (next == 0x00) { // a stuffed 0xFF data byte
            ++coded;
            pos += 2;
        } else if (next >= 0xD0 && next <= 0xD7) { // restart marker
            pos += 2;
        } else if (next == 0xFF) { // fill byte before a marker
            ++pos;
        } else {
            return true;
        }
    }
}

} // namespace

JpegWalk WalkJpegMarkers(const JpegByteReader& read, long long size) {
    JpegWalk walk;
    Window w(read, size);
    if (!w.Ensure(0, 2) || w.At(0) != 0xFF || w.At(1) != 0xD8)
        return walk;
    long long pos = 2, blocks = -1, coded = 0;
    for (;;) {
        if (!w.Ensure(pos, 2) || w.At(pos) != 0xFF)
            return walk;
        int marker = w.At(pos + 1);
        while (marker == 0xFF) { // fill bytes
            ++pos;
            if (!w.Ensure(pos, 2))
                return walk;
            marker = w.At(pos + 1);
        }
        if (marker == 0xD9) {
            walk.complete = walk.scans > 0;
            walk.endMarker = pos;
            walk.enoughData = blocks > 0 && coded >= (blocks + 7) / 8;
            return walk;
        }
        pos += 2;
        if (marker == 0x01) // stands alone
            continue;
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x00)
            return walk;
        if (walk.scans > 0 && !AllowedBetweenScans(marker))
            return walk;
        if (!w.Ensure(pos, 2))
            return walk;
        const int length = Big16(w.Pointer(pos));
        if (length < 2 || !w.Ensure(pos, static_cast<size_t>(length)))
            return walk;
        if (IsFrameMarker(marker)) {
            if (blocks >= 0)
                return walk; // a second frame
            blocks = FrameBlocks(w.Pointer(pos + 2), length - 2);
            if (blocks <= 0)
                return walk;
        }
        pos += length;
        if (marker == 0xDA) {
            if (blocks < 0)
                return walk; // a scan before its frame
            if (++walk.scans > kMaxJpegScans) {
                walk.tooManyScans = true;
                return walk;
            }
            if (!SkipScanData(w, pos, coded))
                return walk;
        }
    }
}

JpegWalk WalkJpegMarkers(const uint8_t* data, size_t size) {
    return WalkJpegMarkers(
        [data, size](long long offset, size_t count, uint8_t* dest) {
            if (offset < 0 || static_cast<size_t>(offset) > size || count > size - offset)
                return false;
            std::memcpy(dest, data + offset, count);
            return true;
        },
        static_cast<long long>(size));
}

} // namespace imaging::detail
