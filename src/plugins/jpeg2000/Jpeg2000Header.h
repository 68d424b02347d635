#pragma once

// What a JPEG 2000 codestream asks OpenJPEG to set up, read from its main
// header and every tile-part header by their lengths (no decoding), and what
// a decode of it holds in memory.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging::detail {

constexpr int kJpeg2000MaxResolutions = 33;

// One component's coding, the finest any header of the file asks for: a tile
// may choose its own, and OpenJPEG sets up a tile as its own headers say.
struct Jpeg2000Coding {
    int mostResolutions = 1;
    int fewestResolutions = 1;
    int codeBlockWidthExp = 6;
    int codeBlockHeightExp = 6;
    // Per decomposition level (0: the full resolution).
    uint8_t precinctWidthExp[kJpeg2000MaxResolutions] = {};
    uint8_t precinctHeightExp[kJpeg2000MaxResolutions] = {};
};

struct Jpeg2000Layout {
    // The picture's area and the tile grid, on the reference grid.
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t tileX0 = 0, tileY0 = 0, tileWidth = 0, tileHeight = 0;
    uint64_t tiles = 0;
    struct Component {
        uint32_t dx = 1, dy = 1;
        Jpeg2000Coding coding;
    };
    std::vector<Component> components;
    // Quality layers: the most of any tile, and their sum over all tiles.
    unsigned mostLayers = 0;
    uint64_t layersOfAllTiles = 0;
    size_t codestreamBytes = 0;
    // Channels a JP2 palette makes (0: no palette).
    uint32_t paletteChannels = 0;
};

// A marker segment: its marker and the span of its body.
struct Jpeg2000Segment {
    uint32_t marker = 0;
    size_t body = 0, size = 0;
};

// The marker segment at `pos` of data[0, end); false when there is none there
// or it runs past the end.
bool Jpeg2000SegmentAt(const uint8_t* data, size_t end, size_t pos, Jpeg2000Segment& out);

// A SIZ segment's body: the picture's area, the tile grid and each
// component's sampling, with the checks OpenJPEG makes of them (the first
// tile holds the picture's origin).
bool ReadJpeg2000Siz(const uint8_t* body, size_t size, Jpeg2000Layout& out);

enum class Jpeg2000HeaderRead {
    Ok,
    Unreadable,   // no codestream, or a main header that does not parse
    TooManyTiles, // more tiles than the data can hold a tile-part for
};

// Reads the layout of the codestream in `bytes` (a bare codestream, or a JP2
// file when `jp2`).
Jpeg2000HeaderRead ReadJpeg2000Layout(const std::vector<uint8_t>& bytes, bool jp2,
                                      Jpeg2000Layout& out);

// What OpenJPEG and our own copy hold at once while decoding at 1 / 2^reduce
// of the size, at most: its parameters for every tile, the structures of one
// tile's code-blocks and precincts at every resolution (set up whatever the
// reduction), the picture's and a tile's 32-bit samples at each component's
// own size, the wavelet's work rows, a palette's channels, the data and our
// 8-bit picture.
unsigned long long Jpeg2000DecodeBytes(const Jpeg2000Layout& layout, int reduce);

// The smallest reduction whose decode fits in the decode memory limit; -1 when
// even the smallest resolution every tile holds does not.
int Jpeg2000Reduction(const Jpeg2000Layout& layout);

} // namespace imaging::detail
