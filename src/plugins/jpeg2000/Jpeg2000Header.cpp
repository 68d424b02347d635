#include "plugins/jpeg2000/Jpeg2000Header.h"

#include "imaging/BigEndian.h"
#include "imaging/DecodeSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imaging::detail {

namespace {

constexpr size_t kNoCodestream = static_cast<size_t>(-1);

// The boxes of a JP2 file's header box: the number of channels its palette
// makes of a component (0 without one). OpenJPEG expands a palette into that
// many components of 32-bit samples.
uint32_t PaletteChannels(const std::vector<uint8_t>& bytes, size_t pos, size_t end) {
    while (end - pos >= 8) {
        const uint32_t length = BigEndian32(&bytes[pos]);
        if (length < 8 || length > end - pos)
            return 0;
        if (std::memcmp(&bytes[pos + 4], "pclr", 4) == 0 && length >= 11)
            return bytes[pos + 10]; // after the entry count
        pos += length;
    }
    return 0;
}

// Where the codestream starts: the file itself, or the contents of a JP2
// file's codestream box.
size_t CodestreamStart(const std::vector<uint8_t>& bytes, bool jp2, uint32_t& paletteChannels) {
    paletteChannels = 0;
    if (!jp2)
        return 0;
    size_t pos = 0;
    while (bytes.size() - pos >= 16) {
        uint64_t length = BigEndian32(&bytes[pos]);
        size_t header = 8;
        if (length == 1) {
            length = uint64_t{BigEndian32(&bytes[pos + 8])} << 32 | BigEndian32(&bytes[pos + 12]);
            header = 16;
        }
        if (std::memcmp(&bytes[pos + 4], "jp2c", 4) == 0)
            return pos + header;
        if (length < header || length > bytes.size() - pos)
            return kNoCodestream;
        if (std::memcmp(&bytes[pos + 4], "jp2h", 4) == 0)
            paletteChannels = PaletteChannels(bytes, pos + header, pos + length);
        pos += static_cast<size_t>(length);
    }
    return kNoCodestream;
}

enum : uint32_t {
    kSot = 0xFF90,
    kSod = 0xFF93,
    kCod = 0xFF52,
    kCoc = 0xFF53,
};

// A coding style segment's body from SPcod/SPcoc on (levels, code-block
// size, style, transform, then precinct sizes when `precincts`).
struct CodingRead {
    int resolutions = 0;
    int codeBlockWidthExp = 0;
    int codeBlockHeightExp = 0;
    uint8_t precinctWidthExp[kJpeg2000MaxResolutions];
    uint8_t precinctHeightExp[kJpeg2000MaxResolutions];
};

bool ReadCoding(const uint8_t* p, size_t size, bool precincts, CodingRead& out) {
    if (size < 5)
        return false;
    out.resolutions = std::min<int>(p[0], kJpeg2000MaxResolutions - 1) + 1;
    out.codeBlockWidthExp = std::min<int>(p[1], 8) + 2;
    out.codeBlockHeightExp = std::min<int>(p[2], 8) + 2;
    if (precincts && size < 5 + static_cast<size_t>(out.resolutions))
        return false;
    // Precinct sizes are given from the lowest resolution up; kept per level.
    for (int r = 0; r < out.resolutions; ++r) {
        const int level = out.resolutions - 1 - r;
        out.precinctWidthExp[level] = precincts ? p[5 + r] & 0x0F : 15;
        out.precinctHeightExp[level] = precincts ? p[5 + r] >> 4 : 15;
    }
    return true;
}

void SetCoding(Jpeg2000Coding& coding, const CodingRead& read) {
    coding = Jpeg2000Coding{};
    coding.mostResolutions = coding.fewestResolutions = read.resolutions;
    coding.codeBlockWidthExp = read.codeBlockWidthExp;
    coding.codeBlockHeightExp = read.codeBlockHeightExp;
    std::memcpy(coding.precinctWidthExp, read.precinctWidthExp, sizeof read.precinctWidthExp);
    std::memcpy(coding.precinctHeightExp, read.precinctHeightExp, sizeof read.precinctHeightExp);
    std::fill(coding.precinctWidthExp + read.resolutions,
              coding.precinctWidthExp + kJpeg2000MaxResolutions, uint8_t{15});
    std::fill(coding.precinctHeightExp + read.resolutions,
              coding.precinctHeightExp + kJpeg2000MaxResolutions, uint8_t{15});
}

// Folds a tile's own coding into the finest seen so far.
void JoinCoding(Jpeg2000Coding& coding, const CodingRead& read) {
    coding.mostResolutions = std::max(coding.mostResolutions, read.resolutions);
    coding.fewestResolutions = std::min(coding.fewestResolutions, read.resolutions);
    coding.codeBlockWidthExp = std::min(coding.codeBlockWidthExp, read.codeBlockWidthExp);
    coding.codeBlockHeightExp = std::min(coding.codeBlockHeightExp, read.codeBlockHeightExp);
    for (int level = 0; level < read.resolutions; ++level) {
        coding.precinctWidthExp[level] =
            std::min(coding.precinctWidthExp[level], read.precinctWidthExp[level]);
        coding.precinctHeightExp[level] =
            std::min(coding.precinctHeightExp[level], read.precinctHeightExp[level]);
    }
}

// The markers OpenJPEG knows in headers. Any other is skipped, as OpenJPEG
// does, two bytes at a time up to the next marker it knows.
bool KnownMarker(uint32_t marker) {
    switch (marker) {
    case 0xFF50:
    case 0xFF51:
    case 0xFF52:
    case 0xFF53:
    case 0xFF55:
    case 0xFF57:
    case 0xFF58:
    case 0xFF59:
    case 0xFF5C:
    case 0xFF5D:
    case 0xFF5E:
    case 0xFF5F:
    case 0xFF60:
    case 0xFF61:
    case 0xFF63:
    case 0xFF64:
    case 0xFF74:
    case 0xFF75:
    case 0xFF77:
    case 0xFF78:
    case 0xFF90:
    case 0xFF91:
        return true;
    default:
        return false;
    }
}

size_t PastUnknownMarkers(const std::vector<uint8_t>& bytes, size_t pos) {
    if (bytes.size() - pos < 2 || BigEndian16(&bytes[pos]) < 0xFF00 ||
        BigEndian16(&bytes[pos]) == kSod || KnownMarker(BigEndian16(&bytes[pos])))
        return pos;
    for (pos += 2; bytes.size() - pos >= 2; pos += 2)
        if (KnownMarker(BigEndian16(&bytes[pos])))
            return pos;
    return bytes.size();
}

// A COC names its component in one byte, or two when there are more than 256.
bool CocComponent(const std::vector<uint8_t>& bytes, const Jpeg2000Segment& s, size_t count,
                  uint32_t& component, size_t& rest) {
    const size_t width = count > 256 ? 2 : 1;
    if (s.size < width + 1)
        return false;
    component = width == 2 ? BigEndian16(bytes.data() + s.body) : bytes[s.body];
    rest = s.body + width;
    return component < count;
}

// What a COD or COC segment says: the coding, the component it is for (a COD
// is for every component) and a COD's layer count.
struct CodingSegment {
    CodingRead read;
    bool everyComponent = false;
    uint32_t component = 0;
    uint16_t layers = 0;
};

// False for any other segment, and for one that cannot be read.
bool ReadCodingSegment(const std::vector<uint8_t>& bytes, const Jpeg2000Segment& s,
                       size_t components, CodingSegment& out) {
    const uint8_t* body = bytes.data() + s.body;
    if (s.marker == kCod) {
        if (s.size < 5)
            return false;
        out.everyComponent = true;
        out.layers = BigEndian16(body + 2);
        return ReadCoding(body + 5, s.size - 5, body[0] & 1, out.read);
    }
    size_t rest = 0;
    return s.marker == kCoc && CocComponent(bytes, s, components, out.component, rest) &&
           ReadCoding(bytes.data() + rest + 1, s.body + s.size - rest - 1, bytes[rest] & 1,
                      out.read);
}

// Hands the segment's coding to `combine` for each component it is for.
void ApplyCoding(const CodingSegment& segment, std::vector<Jpeg2000Layout::Component>& components,
                 void (*combine)(Jpeg2000Coding&, const CodingRead&)) {
    if (!segment.everyComponent) {
        combine(components[segment.component].coding, segment.read);
        return;
    }
    for (auto& c : components)
        combine(c.coding, segment.read);
}

} // namespace

bool Jpeg2000SegmentAt(const uint8_t* data, size_t end, size_t pos, Jpeg2000Segment& out) {
    if (pos > end || end - pos < 4 || data[pos] != 0xFF)
        return false;
    out.marker = BigEndian16(data + pos);
    const uint32_t length = BigEndian16(data + pos + 2);
    if (length < 2 || length > end - pos - 2)
        return false;
    out.body = pos + 4;
    out.size = length - 2;
    return true;
}

bool ReadJpeg2000Siz(const uint8_t* p, size_t size, Jpeg2000Layout& out) {
    // Rsiz, then the sizes and offsets of the picture and the tiles.
    if (size < 36)
        return false;
    out.x1 = BigEndian32(p + 2);
    out.y1 = BigEndian32(p + 6);
    out.x0 = BigEndian32(p + 10);
    out.y0 = BigEndian32(p + 14);
    out.tileWidth = BigEndian32(p + 18);
    out.tileHeight = BigEndian32(p + 22);
    out.tileX0 = BigEndian32(p + 26);
    out.tileY0 = BigEndian32(p + 30);
    const uint32_t count = BigEndian16(p + 34);
    if (out.x0 >= out.x1 || out.y0 >= out.y1 || out.tileWidth == 0 || out.tileHeight == 0 ||
        out.tileX0 > out.x0 || out.tileY0 > out.y0 ||
        uint64_t{out.tileX0} + out.tileWidth <= out.x0 ||
        uint64_t{out.tileY0} + out.tileHeight <= out.y0 || count == 0 || size < 36 + 3ULL * count)
        return false;
    out.components.resize(count);
    for (uint32_t c = 0; c < count; ++c) {
        out.components[c].dx = p[36 + 3 * c + 1];
        out.components[c].dy = p[36 + 3 * c + 2];
        if (out.components[c].dx == 0 || out.components[c].dy == 0)
            return false;
    }
    const uint64_t across = (uint64_t{out.x1} - out.tileX0 + out.tileWidth - 1) / out.tileWidth;
    const uint64_t down = (uint64_t{out.y1} - out.tileY0 + out.tileHeight - 1) / out.tileHeight;
    out.tiles = across * down;
    return true;
}

Jpeg2000HeaderRead ReadJpeg2000Layout(const std::vector<uint8_t>& bytes, bool jp2,
                                      Jpeg2000Layout& out) {
    out = Jpeg2000Layout{};
    const size_t start = CodestreamStart(bytes, jp2, out.paletteChannels);
    if (start == kNoCodestream || bytes.size() - start < 4 || BigEndian16(&bytes[start]) != 0xFF4F)
        return Jpeg2000HeaderRead::Unreadable;
    out.codestreamBytes = bytes.size() - start;
    Jpeg2000Segment s;
    if (!Jpeg2000SegmentAt(bytes.data(), bytes.size(), start + 2, s) || s.marker != 0xFF51 ||
        !ReadJpeg2000Siz(bytes.data() + s.body, s.size, out))
        return Jpeg2000HeaderRead::Unreadable;
    // Every tile has at least one tile-part, whose SOT and SOD markers take 14
    // bytes, and OpenJPEG sets up coding parameters for each tile while it
    // reads the main header.
    if (out.tiles > out.codestreamBytes / 14)
        return Jpeg2000HeaderRead::TooManyTiles;

    // Main header: the coding of every tile unless the tile says otherwise.
    size_t pos = s.body + s.size;
    unsigned layers = 0;
    bool cod = false;
    while (Jpeg2000SegmentAt(bytes.data(), bytes.size(), pos = PastUnknownMarkers(bytes, pos), s) &&
           s.marker != kSot) {
        CodingSegment coding;
        // A COC counts only after the COD it refines.
        if ((s.marker == kCod || cod) &&
            ReadCodingSegment(bytes, s, out.components.size(), coding)) {
            if (coding.everyComponent) {
                layers = coding.layers;
                cod = true;
            }
            ApplyCoding(coding, out.components, SetCoding);
        }
        pos = s.body + s.size;
    }
    if (!cod || bytes.size() - pos < 2 || BigEndian16(&bytes[pos]) != kSot)
        return Jpeg2000HeaderRead::Unreadable;

    // Tile-part headers, from one to the next by their lengths: a tile's own
    // coding and layer count take over for that tile when OpenJPEG gets to it.
    std::vector<uint16_t> tileLayers(static_cast<size_t>(out.tiles), 0);
    while (bytes.size() - pos >= 14 && BigEndian16(&bytes[pos]) == kSot &&
           BigEndian16(&bytes[pos + 2]) == 10) {
        const uint32_t tile = BigEndian16(&bytes[pos + 4]);
        const uint32_t length = BigEndian32(&bytes[pos + 6]);
        size_t at = pos + 12;
        while (tile < out.tiles && (at = PastUnknownMarkers(bytes, at), bytes.size() - at >= 2) &&
               BigEndian16(&bytes[at]) != kSod &&
               Jpeg2000SegmentAt(bytes.data(), bytes.size(), at, s)) {
            CodingSegment coding;
            if (ReadCodingSegment(bytes, s, out.components.size(), coding)) {
                if (coding.everyComponent)
                    tileLayers[tile] = std::max(tileLayers[tile], coding.layers);
                ApplyCoding(coding, out.components, JoinCoding);
            }
            at = s.body + s.size;
        }
        // A length of 0 runs to the end of the codestream.
        if (length < 14 || length > bytes.size() - pos)
            break;
        pos += length;
    }
    for (const uint16_t own : tileLayers) {
        const unsigned tileLayerCount = own ? own : layers;
        out.mostLayers = std::max(out.mostLayers, tileLayerCount);
        out.layersOfAllTiles += tileLayerCount;
    }
    return Jpeg2000HeaderRead::Ok;
}

namespace {

// ceil(length / 2^exp)
double Scaled(double length, int exp) {
    return std::ceil(length / static_cast<double>(1ULL << exp));
}

// Cells of 2^exp on a grid that an interval of `length` touches, wherever it lies.
double Cells(double length, int exp) {
    return Scaled(length, exp) + 1;
}

// Measured for OpenJPEG 2.5: a code-block's structure (80 bytes), its ten
// segment records (240 bytes and the allocator's share), its leaves of the two
// tag trees and its data chunk list; a precinct of one band with its two tag
// trees; a tile's coding parameters, set up for every tile from the main
// header (8.9 KB and 1.1 KB per component).
constexpr double kCodeBlockBytes = 480;
constexpr double kPrecinctBytes = 192;
constexpr double kTileBytes = 9216;
constexpr double kTileComponentBytes = 1152;
// The wavelet transform's work rows: eight columns of 32-bit values at once.
constexpr double kWaveletBytesPerSample = 32;

struct TileStructures {
    double bytes = 0;
    double mostPrecincts = 0;
};

// Code-blocks and precincts of one tile of `width` x `height` at every
// resolution, as OpenJPEG sets them up before it reads the tile's data.
TileStructures Structures(const Jpeg2000Layout& layout, double width, double height) {
    TileStructures out;
    for (const auto& c : layout.components) {
        const Jpeg2000Coding& coding = c.coding;
        const double w = std::ceil(width / c.dx), h = std::ceil(height / c.dy);
        for (int level = 0; level < coding.mostResolutions; ++level) {
            const bool lowest = level == coding.mostResolutions - 1;
            const double rw = Scaled(w, level), rh = Scaled(h, level);
            const int pw = coding.precinctWidthExp[level], ph = coding.precinctHeightExp[level];
            const double precincts = rw > 0 && rh > 0 ? Cells(rw, pw) * Cells(rh, ph) : 0;
            // Above the lowest resolution, three bands of half the size, each
            // cut into precincts of half the size.
            const int bands = lowest ? 1 : 3;
            const double bw = lowest ? rw : Scaled(w, level + 1);
            const double bh = lowest ? rh : Scaled(h, level + 1);
            const int cw = std::min(coding.codeBlockWidthExp, lowest ? pw : std::max(pw - 1, 0));
            const int ch = std::min(coding.codeBlockHeightExp, lowest ? ph : std::max(ph - 1, 0));
            out.bytes += bands * (precincts * kPrecinctBytes +
                                  Cells(bw, cw) * Cells(bh, ch) * kCodeBlockBytes);
            out.mostPrecincts = std::max(out.mostPrecincts, precincts);
        }
    }
    return out;
}

} // namespace

unsigned long long Jpeg2000DecodeBytes(const Jpeg2000Layout& layout, int reduce) {
    const double tileW =
        std::min<double>(layout.tileWidth, static_cast<double>(layout.x1) - layout.x0);
    const double tileH =
        std::min<double>(layout.tileHeight, static_cast<double>(layout.y1) - layout.y0);
    double picture = 0, tile = 0, wavelet = 0, largest = 0;
    int mostResolutions = 1;
    for (const auto& c : layout.components) {
        const double w = std::ceil(static_cast<double>(layout.x1) / c.dx) -
                         std::ceil(static_cast<double>(layout.x0) / c.dx);
        const double h = std::ceil(static_cast<double>(layout.y1) / c.dy) -
                         std::ceil(static_cast<double>(layout.y0) / c.dy);
        picture += Scaled(w, reduce) * Scaled(h, reduce) * 4;
        largest = std::max(largest, Scaled(w, reduce) * Scaled(h, reduce) * 4);
        const double tw = Scaled(std::ceil(tileW / c.dx), reduce);
        const double th = Scaled(std::ceil(tileH / c.dy), reduce);
        tile += tw * th * 4;
        wavelet = std::max(wavelet, std::max(tw, th) * kWaveletBytesPerSample);
        mostResolutions = std::max(mostResolutions, c.coding.mostResolutions);
    }
    // A picture of one tile exactly is decoded straight into the picture.
    if (layout.tiles == 1 && layout.x0 == 0 && layout.y0 == 0 && layout.tileX0 == 0 &&
        layout.tileY0 == 0 && layout.x1 == layout.tileWidth && layout.y1 == layout.tileHeight)
        tile = 0;
    const TileStructures structures = Structures(layout, tileW, tileH);
    const double components = static_cast<double>(layout.components.size());
    // Which packets of a tile were read: two bytes for every layer, resolution,
    // component and precinct of the resolution with the most.
    const double packets =
        (layout.mostLayers + 1.0) * mostResolutions * components * structures.mostPrecincts * 2;
    const double parameters =
        static_cast<double>(layout.tiles) * (kTileBytes + components * kTileComponentBytes);
    // A palette's components are made beside the decoded ones.
    const double palette = layout.paletteChannels * largest;
    const double channels = layout.paletteChannels ? layout.paletteChannels : components;
    const double ours = Scaled(static_cast<double>(layout.x1) - layout.x0, reduce) *
                        Scaled(static_cast<double>(layout.y1) - layout.y0, reduce) *
                        std::min(channels, 4.0);
    // The file, and OpenJPEG's copy of a tile's data.
    const double data = 2.0 * static_cast<double>(layout.codestreamBytes);
    const double total =
        parameters + structures.bytes + packets + picture + tile + wavelet + palette + ours + data;
    return total >= 1.8e19 ? ~0ULL : static_cast<unsigned long long>(total);
}

int Jpeg2000Reduction(const Jpeg2000Layout& layout) {
    int resolutions = kJpeg2000MaxResolutions;
    for (const auto& c : layout.components)
        resolutions = std::min(resolutions, c.coding.fewestResolutions);
    for (int reduce = 0; reduce < resolutions; ++reduce)
        if (DecodeMemoryAcceptable(Jpeg2000DecodeBytes(layout, reduce)))
            return reduce;
    return -1;
}

} // namespace imaging::detail
