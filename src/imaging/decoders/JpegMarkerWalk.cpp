#include "imaging/decoders/JpegMarkerWalk.h"

#include "imaging/BigEndian.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace imaging::detail {

namespace {

// The file's bytes, with the bounds checks the walk needs.
class Window {
public:
    Window(const uint8_t* data, size_t size) : data_(data), size_(static_cast<long long>(size)) {}

    // Whether [pos, pos + count) is inside the file.
    bool Ensure(long long pos, size_t count) const {
        return pos >= 0 && static_cast<long long>(count) <= size_ - pos;
    }
    uint8_t At(long long pos) const { return data_[pos]; }
    const uint8_t* Pointer(long long pos) const { return data_ + pos; }
    // Bytes from `pos` to the end of the file.
    long long Available(long long pos) const { return size_ - pos; }

private:
    const uint8_t* data_;
    long long size_;
};

bool IsFrameMarker(int m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Segments a file may hold between its scans.
bool AllowedBetweenScans(int m) {
    return m == 0xC4 || m == 0xDB || m == 0xDD || m == 0xDC || m == 0xFE || m == 0xDA ||
           (m >= 0xE0 && m <= 0xEF);
}

// 8 x 8 blocks of every component of the frame whose segment body is `p`.
long long FrameBlocks(const uint8_t* p, int length) {
    if (length < 6)
        return -1;
    const long long height = BigEndian16(p + 1), width = BigEndian16(p + 3);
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

// The tables defined so far and the frame's components, as a reader of the
// file will know them when each scan starts.
struct Tables {
    bool quant[4] = {};
    bool dc[4] = {};
    bool ac[4] = {};
    bool progressive = false;
    struct Component {
        int id;
        int quant;
        bool scanned = false; // its data came in a scan already
    };
    std::vector<Component> components;
};

// A DQT segment's body: whole tables of 64 entries, nothing left over.
bool ReadQuantTables(const uint8_t* p, int length, Tables& t) {
    for (int at = 0; at < length;) {
        const int precision = p[at] >> 4, slot = p[at] & 15;
        const int size = 1 + 64 * (precision + 1);
        if (precision > 1 || slot > 3 || size > length - at)
            return false;
        t.quant[slot] = true;
        at += size;
    }
    return true;
}

// One Huffman table from its 16 code counts: no more than 256 codes, and
// codes assigned in order never run out of their length (all ones is not a
// code either, as libjpeg insists).
bool PrefixCodeValid(const uint8_t* counts) {
    long code = 0;
    for (int length = 1; length <= 16; ++length) {
        code = (code << 1) + counts[length - 1];
        if (code >= (1L << length))
            return false;
    }
    return true;
}

// A DHT segment's body: whole tables, each a code that can be built.
bool ReadHuffmanTables(const uint8_t* p, int length, Tables& t) {
    for (int at = 0; at < length;) {
        if (length - at < 17)
            return false;
        const int kind = p[at] >> 4, slot = p[at] & 15;
        int total = 0;
        for (int i = 1; i <= 16; ++i)
            total += p[at + i];
        if (kind > 1 || slot > 3 || total > 256 || total > length - at - 17 ||
            !PrefixCodeValid(p + at + 1))
            return false;
        if (kind == 0) {
            // A DC symbol is a count of bits, at most 15 for 8-bit samples.
            for (int i = 0; i < total; ++i)
                if (p[at + 17 + i] > 15)
                    return false;
        }
        (kind == 0 ? t.dc : t.ac)[slot] = true;
        at += 17 + total;
    }
    return true;
}

// The frame's components and the quantisation table each names.
bool ReadFrameComponents(const uint8_t* p, int length, int marker, Tables& t) {
    const int count = p[5];
    if (length < 6 + 3 * count)
        return false;
    t.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
    for (int c = 0; c < count; ++c) {
        const int quant = p[6 + 3 * c + 2];
        if (quant > 3)
            return false;
        t.components.push_back({p[6 + 3 * c], quant, false});
    }
    return true;
}

// A scan header as libjpeg takes it: each component it names is in the
// frame, the tables that component needs in this scan are defined by now, a
// progressive scan's band and bits are ones it can code, and a sequential
// frame codes each component in one scan only. libjpeg stops at anything else
// ("Didn't expect more than one scan"), so such a file is no copy.
bool ScanTablesDefined(const uint8_t* p, int length, Tables& t) {
    if (length < 1)
        return false;
    const int count = p[0];
    if (count < 1 || count > 4 || length != 1 + 2 * count + 3)
        return false;
    const int start = p[1 + 2 * count], end = p[2 + 2 * count];
    const int high = p[3 + 2 * count] >> 4, low = p[3 + 2 * count] & 15;
    if (t.progressive && (start == 0 ? end != 0 : start > end || end > 63 || count != 1))
        return false;
    if (t.progressive && ((high != 0 && low != high - 1) || low > 13))
        return false;
    const bool needsDc = !t.progressive || (start == 0 && high == 0);
    const bool needsAc = !t.progressive || start > 0;
    for (int c = 0; c < count; ++c) {
        const int id = p[1 + 2 * c], dc = p[2 + 2 * c] >> 4, ac = p[2 + 2 * c] & 15;
        const auto component =
            std::find_if(t.components.begin(), t.components.end(),
                         [id](const Tables::Component& k) { return k.id == id; });
        if (component == t.components.end() || !t.quant[component->quant] || dc > 3 || ac > 3 ||
            (needsDc && !t.dc[dc]) || (needsAc && !t.ac[ac]))
            return false;
        if (!t.progressive && std::exchange(component->scanned, true))
            return false;
    }
    return true;
}

// Follows scan data from `pos` to the marker that ends it; false when the
// file ends first. Counts the coded bytes.
bool SkipScanData(const Window& w, long long& pos, long long& coded) {
    for (;;) {
        if (!w.Ensure(pos, 2))
            return false;
        const long long span = w.Available(pos) - 1; // keeps the byte after 0xFF in view
        const auto* begin = w.Pointer(pos);
        const auto* ff = static_cast<const uint8_t*>(std::memchr(begin, 0xFF, span));
        if (!ff)
            return false; // the file ends inside the scan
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

JpegWalk WalkJpegMarkers(const uint8_t* data, size_t size) {
    JpegWalk walk;
    const Window w(data, size);
    if (!w.Ensure(0, 2) || w.At(0) != 0xFF || w.At(1) != 0xD8)
        return walk;
    long long pos = 2, blocks = -1, coded = 0;
    Tables tables;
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
        const int length = static_cast<int>(BigEndian16(w.Pointer(pos)));
        if (length < 2 || !w.Ensure(pos, static_cast<size_t>(length)))
            return walk;
        if (IsFrameMarker(marker)) {
            if (blocks >= 0)
                return walk; // a second frame
            blocks = FrameBlocks(w.Pointer(pos + 2), length - 2);
            if (blocks <= 0)
                return walk;
            if (!ReadFrameComponents(w.Pointer(pos + 2), length - 2, marker, tables))
                walk.tablesSound = false;
        } else if (marker == 0xDB) {
            if (!ReadQuantTables(w.Pointer(pos + 2), length - 2, tables))
                walk.tablesSound = false;
        } else if (marker == 0xC4) {
            if (!ReadHuffmanTables(w.Pointer(pos + 2), length - 2, tables))
                walk.tablesSound = false;
        } else if (marker == 0xDA && blocks >= 0) {
            if (!ScanTablesDefined(w.Pointer(pos + 2), length - 2, tables))
                walk.tablesSound = false;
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

} // namespace imaging::detail
