/*
 * Steps through the packet headers of a JPEG 2000 codestream, decoding no samples, to judge
 * whether the data of each tile fills the layout its headers promise. WalkJpeg2000Packets reads
 * the main header into a Header and gathers each tile's byte ranges; then, tile by tile, LayOut
 * builds the precincts and code-blocks and WalkTile visits them in progression order. ReadPacket
 * moves one shared position forward and updates the tag trees and blocks, which later packets of
 * the tile depend on, so packets must be read in exactly their coded order. Whatever the walk does
 * not follow gives Unsure, and the first tile that is not Fill decides the result.
 */
#include "plugins/jpeg2000/Jpeg2000Packets.h"

#include "imaging/BigEndian.h"
#include "plugins/jpeg2000/Jpeg2000Header.h"

#include <algorithm>
#include <vector>

namespace imaging::detail {

namespace {

// Equals the 32 decomposition levels ReadCoding accepts at most, plus one, so an index below
// `resolutions` stays inside the precinct arrays.
constexpr int kMaxResolutions = 33;
// Tiles of more code-blocks or precincts than this are left unjudged, so
// the walk holds little beside the decode.
constexpr uint64_t kMaxBlocks = uint64_t{1} << 20;
// Bytes a tile may hold past its last packet before they count as damage.
constexpr size_t kUnreadSlack = 64;

enum : uint32_t {
    kSiz = 0xFF51,
    kCod = 0xFF52,
    kCoc = 0xFF53,
    kPoc = 0xFF5F,
    kPpm = 0xFF60,
    kPpt = 0xFF61,
    kSot = 0xFF90,
    kSop = 0xFF91,
    kEph = 0xFF92,
    kSod = 0xFF93,
    kEoc = 0xFFD9,
};

// Division in C++ truncates toward zero, so negative values need their own branch: CeilDiv(-3, 2)
// is -1. LayOut can pass negative values when it subtracts a band's offset. `b` must be positive.
int64_t CeilDiv(int64_t a, int64_t b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}
// Rounds toward minus infinity, so FloorDiv(-3, 2) is -2 where plain division gives -1.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t CeilPow2(int64_t a, int e) {
    return CeilDiv(a, int64_t{1} << e);
}
int64_t FloorPow2(int64_t a, int e) {
    return FloorDiv(a, int64_t{1} << e);
}

// One component's coding style. Precinct exponents are indexed from the lowest resolution up, the
// reverse of the per-level order in Jpeg2000Coding.
struct Coding {
    int resolutions = 1;
    int blockWidthExp = 6, blockHeightExp = 6;
    int style = 0;
    uint8_t precinctWidthExp[kMaxResolutions];
    uint8_t precinctHeightExp[kMaxResolutions];
    // An exponent of 15 stands for a segment that gives no precinct sizes.
    Coding() {
        std::fill(std::begin(precinctWidthExp), std::end(precinctWidthExp), 15);
        std::fill(std::begin(precinctHeightExp), std::end(precinctHeightExp), 15);
    }
};

// The main header as the walk needs it. Coordinates are held as signed 64-bit values because tile
// ends can pass 32 bits and band offsets can take a coordinate below zero.
struct Header {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int64_t tileX0 = 0, tileY0 = 0, tileWidth = 0, tileHeight = 0;
    uint64_t tilesAcross = 0, tilesDown = 0;
    struct Component {
        uint32_t dx = 1, dy = 1;
        Coding coding;
    };
    std::vector<Component> components;
    int progression = 0;
    int layers = 0;
    bool sop = false, eph = false;
};

// SPcod / SPcoc: levels, code-block size and style, transform, then the
// precinct sizes when `precincts`.
bool ReadCoding(const uint8_t* p, size_t size, bool precincts, Coding& out) {
    // High-throughput code-blocks count their passes and lengths otherwise.
    if (size < 5 || p[0] > 32 || p[1] > 8 || p[2] > 8 || p[1] + p[2] > 8 || (p[3] & 0xC0))
        return false;
    // Starting from the defaults keeps a COC without precinct sizes from inheriting those of the
    // COD before it. A failure further down leaves `out` partly filled, so callers must give up on
    // false.
    out = Coding{};
    // The fields are stored with an offset: 5 levels make 6 resolutions, and a stored width of 4
    // makes blocks 2^6 = 64 samples wide. As the two stored sizes add up to 8 at most, a block has
    // no more than 2^12 samples.
    out.resolutions = p[0] + 1;
    out.blockWidthExp = p[1] + 2;
    out.blockHeightExp = p[2] + 2;
    out.style = p[3];
    if (precincts) {
        if (size < 5 + static_cast<size_t>(out.resolutions))
            return false;
        for (int r = 0; r < out.resolutions; ++r) {
            // Width is in the low four bits and height in the high four: 0x87 is 2^7 wide and 2^8
            // high.
            out.precinctWidthExp[r] = p[5 + r] & 0x0F;
            out.precinctHeightExp[r] = p[5 + r] >> 4;
            // LayOut halves precincts above the lowest resolution by taking 1 from the exponent,
            // so a 0 there would become a negative shift.
            if (r > 0 && (out.precinctWidthExp[r] == 0 || out.precinctHeightExp[r] == 0))
                return false;
        }
    }
    return true;
}

// Leaves parsing and range checks to ReadJpeg2000Siz, which refuses zero tile sizes and zero
// sampling steps; the divisions here and in LayOut rely on that.
bool ReadSiz(const uint8_t* p, size_t size, Header& out) {
    Jpeg2000Layout grid;
    if (!ReadJpeg2000Siz(p, size, grid))
        return false;
    out.x0 = grid.x0;
    out.y0 = grid.y0;
    out.x1 = grid.x1;
    out.y1 = grid.y1;
    out.tileX0 = grid.tileX0;
    out.tileY0 = grid.tileY0;
    out.tileWidth = grid.tileWidth;
    out.tileHeight = grid.tileHeight;
    // A partly covered tile counts: a picture ending at 1000 with tiles of 256 from 0 has 4
    // across.
    out.tilesAcross = static_cast<uint64_t>(CeilDiv(out.x1 - out.tileX0, out.tileWidth));
    out.tilesDown = static_cast<uint64_t>(CeilDiv(out.y1 - out.tileY0, out.tileHeight));
    out.components.resize(grid.components.size());
    for (size_t c = 0; c < grid.components.size(); ++c) {
        out.components[c].dx = grid.components[c].dx;
        out.components[c].dy = grid.components[c].dy;
    }
    return true;
}

// The packet header bits as OpenJPEG reads them: a byte after 0xFF gives 7
// bits, and reading past the data gives zeros (noted).
class Bits {
public:
    Bits(const uint8_t* data, const uint8_t* end) : start_(data), at_(data), end_(end) {}
    // Takes bits from the highest down. `count` must not exceed 32, the width of the result.
    uint32_t Read(int count) {
        uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i) {
            if (bits_ == 0)
                ByteIn();
            --bits_;
            value |= ((buffer_ >> bits_) & 1u) << i;
        }
        return value;
    }
    // Drops the unread bits of the current byte. If that byte is 0xFF, the byte after it carries a
    // stuffed bit and still belongs to the header, so it is consumed too; otherwise the packet
    // body would seem to start one byte early.
    void Align() {
        if ((buffer_ & 0xFF) == 0xFF)
            ByteIn();
        bits_ = 0;
    }
    // Whole bytes taken so far; it gives the header's length once Align has run.
    size_t Used() const { return static_cast<size_t>(at_ - start_); }
    bool RanPast() const { return ranPast_; }

private:
    // The previous byte moves to the high half of the buffer, so 0xFF00 after the shift means it
    // was 0xFF. The new byte's top bit is then skipped: FF 7F yields 8 + 7 bits. At the end of the
    // data the low half stays zero.
    void ByteIn() {
        buffer_ = (buffer_ << 8) & 0xFFFF;
        bits_ = buffer_ == 0xFF00 ? 7 : 8;
        if (at_ < end_)
            buffer_ |= *at_++;
        else
            ranPast_ = true;
    }
    const uint8_t* start_;
    const uint8_t* at_;
    const uint8_t* end_;
    uint32_t buffer_ = 0;
    int bits_ = 0;
    bool ranPast_ = false;
};

// A quadtree in which each parent holds the minimum of its children, stored flat with the leaves
// first and the root last. What has been learned about a node stays between calls, so one packet's
// reads shorten those of the next.
class TagTree {
public:
    void Init(uint32_t width, uint32_t height) {
        size_t total = 0;
        uint32_t w = width, h = height;
        std::vector<std::pair<uint32_t, uint32_t>> levels;
        // Halves each side, rounding up, until one node is left: 5 x 3, 3 x 2, 2 x 1, 1 x 1, in
        // all 15 + 6 + 2 + 1 = 24 nodes.
        for (;;) {
            levels.emplace_back(w, h);
            total += size_t{w} * h;
            if (size_t{w} * h <= 1)
                break;
            w = (w + 1) / 2;
            h = (h + 1) / 2;
        }
        nodes_.assign(total, Node{});
        size_t base = 0;
        for (size_t l = 0; l + 1 < levels.size(); ++l) {
            const auto [lw, lh] = levels[l];
            // The next level starts right after this one, and node (x, y) has its parent at (x /
            // 2, y / 2) there. The last level is not visited, so its single node keeps kRoot.
            const size_t next = base + size_t{lw} * lh;
            const uint32_t nw = levels[l + 1].first;
            for (uint32_t y = 0; y < lh; ++y)
                for (uint32_t x = 0; x < lw; ++x)
                    nodes_[base + size_t{y} * lw + x].parent =
                        static_cast<uint32_t>(next + size_t{y / 2} * nw + x / 2);
            base = next;
        }
    }
    // Whether the leaf's value is below `threshold`, reading what it needs.
    bool Decode(Bits& bits, size_t leaf, int threshold) {
        // LayOut allows at most 2^20 blocks before it builds a tree, which makes 21 levels at
        // most, so 40 entries are enough.
        size_t path[40];
        int depth = 0;
        size_t node = leaf;
        while (nodes_[node].parent != kRoot && depth < 40) {
            path[depth++] = node;
            node = nodes_[node].parent;
        }
        // The bound carried down from the root: a child cannot be smaller than its parent, so bits
        // already spent on the parent are not spent again.
        int low = 0;
        for (;;) {
            Node& n = nodes_[node];
            if (low > n.low)
                n.low = low;
            else
                low = n.low;
            // A 0 bit raises the bound by one and a 1 bit fixes the value at the bound. In a tree
            // of one node with threshold 2, the bits 0, 1 set the value to 1 and the answer is
            // true; 0, 0 leave it open and the answer is false.
            while (low < threshold && low < n.value) {
                if (bits.Read(1))
                    n.value = low;
                else
                    ++low;
            }
            n.low = low;
            if (depth == 0)
                break;
            node = path[--depth];
        }
        // A value not yet fixed is still 999, so it counts as not below the threshold.
        return nodes_[node].value < threshold;
    }

private:
    static constexpr uint32_t kRoot = UINT32_MAX;
    struct Node {
        uint32_t parent = kRoot;
        int value = 999;
        int low = 0;
    };
    std::vector<Node> nodes_;
};

// What one code-block carries from layer to layer. `lengthBits` only grows while the tile is
// walked, and `passes` never exceeds `maxPasses`.
struct Block {
    bool included = false;
    uint8_t lengthBits = 3;
    uint8_t passes = 0;    // in the current segment
    uint8_t maxPasses = 0; // of the current segment
};

// One band's share of a precinct. The leaves of both trees and `blocks` use the same row-by-row
// index.
struct BandBlocks {
    uint32_t across = 0, down = 0;
    TagTree inclusion, zeroPlanes;
    std::vector<Block> blocks;
};

struct Precinct {
    std::vector<BandBlocks> bands;
};

struct Resolution {
    uint32_t precinctsAcross = 0, precinctsDown = 0;
    std::vector<Precinct> precincts;
};

// `coding` points into the Header's components, so the Header must outlive this and its component
// list must not be resized meanwhile.
struct TileComponent {
    std::vector<Resolution> resolutions;
    const Coding* coding = nullptr;
};

// Rounds down: 10 gives 3. Both 0 and 1 give 0.
int FloorLog2(uint32_t v) {
    int l = 0;
    while (v >>= 1)
        ++l;
    return l;
}

// A prefix code for the number of new passes: 0 is 1, 10 is 2, 11 and two bits give 3 to 5, then
// five more bits give 6 to 36 and seven more 37 to 164. The all-ones value of a field leads on to
// the next one, so 1101 is 3 + 1 = 4.
uint32_t PassesOf(Bits& bits) {
    if (!bits.Read(1))
        return 1;
    if (!bits.Read(1))
        return 2;
    uint32_t n = bits.Read(2);
    if (n != 3)
        return 3 + n;
    n = bits.Read(5);
    if (n != 31)
        return 6 + n;
    return 37 + bits.Read(7);
}

// How many passes the next segment can hold, given the size of the one before. With bypass the
// sizes run 10, 2, 1, 2, 1 and so on. Termination is tested first, so it wins when both style bits
// are set.
uint8_t SegmentPasses(int style, bool first, uint8_t previous) {
    if (style & 0x04) // a terminated pass each
        return 1;
    if (style & 0x01) // arithmetic coding bypass
        return first ? 10 : (previous == 1 || previous == 10) ? 2 : 1;
    return 109;
}

// The bands and code-blocks of a tile, laid out as OpenJPEG lays them out.
// False when the layout is one the walk does not follow.
bool LayOut(const Header& h, uint64_t tile, std::vector<TileComponent>& out) {
    // Tiles are numbered row by row: with 4 across, tile 5 is column 1 of row 1. Its area is then
    // clipped to the picture.
    const uint64_t p = tile % h.tilesAcross, q = tile / h.tilesAcross;
    const int64_t tx0 = std::max<int64_t>(h.tileX0 + static_cast<int64_t>(p) * h.tileWidth, h.x0);
    const int64_t ty0 = std::max<int64_t>(h.tileY0 + static_cast<int64_t>(q) * h.tileHeight, h.y0);
    const int64_t tx1 =
        std::min<int64_t>(h.tileX0 + static_cast<int64_t>(p + 1) * h.tileWidth, h.x1);
    const int64_t ty1 =
        std::min<int64_t>(h.tileY0 + static_cast<int64_t>(q + 1) * h.tileHeight, h.y1);
    // Counts over all components, resolutions and bands, so the limit holds for the tile as a
    // whole.
    uint64_t blocks = 0;
    out.assign(h.components.size(), {});
    for (size_t c = 0; c < h.components.size(); ++c) {
        const auto& comp = h.components[c];
        const Coding& coding = comp.coding;
        out[c].coding = &coding;
        const int64_t cx0 = CeilDiv(tx0, comp.dx), cy0 = CeilDiv(ty0, comp.dy);
        const int64_t cx1 = CeilDiv(tx1, comp.dx), cy1 = CeilDiv(ty1, comp.dy);
        out[c].resolutions.resize(static_cast<size_t>(coding.resolutions));
        for (int r = 0; r < coding.resolutions; ++r) {
            // `r` counts up from the smallest resolution while `level` is the number of halvings
            // from full size: with 6 resolutions, r = 0 is level 5.
            const int level = coding.resolutions - 1 - r;
            const int64_t rx0 = CeilPow2(cx0, level), ry0 = CeilPow2(cy0, level);
            const int64_t rx1 = CeilPow2(cx1, level), ry1 = CeilPow2(cy1, level);
            const int pw = coding.precinctWidthExp[r], ph = coding.precinctHeightExp[r];
            // Precincts lie on a grid anchored at 0, not at the tile, so the start snaps down and
            // the end up. For samples 300 to 600 and precincts of 256, that is 256 to 768, or 2
            // across.
            const int64_t startX = FloorPow2(rx0, pw) << pw, startY = FloorPow2(ry0, ph) << ph;
            const int64_t endX = CeilPow2(rx1, pw) << pw, endY = CeilPow2(ry1, ph) << ph;
            Resolution& res = out[c].resolutions[r];
            // Snapping outward would give an empty resolution a precinct if its edge were off the
            // grid, so emptiness is tested first.
            res.precinctsAcross = rx0 == rx1 ? 0 : static_cast<uint32_t>((endX - startX) >> pw);
            res.precinctsDown = ry0 == ry1 ? 0 : static_cast<uint32_t>((endY - startY) >> ph);
            const uint64_t precincts = uint64_t{res.precinctsAcross} * res.precinctsDown;
            // Must come before the resize below, as the count follows from header values alone.
            if (precincts > kMaxBlocks)
                return false;
            // Above the lowest resolution the bands have half its size, so the precinct grid is
            // halved with them.
            const int64_t cellX0 = r == 0 ? startX : CeilPow2(startX, 1);
            const int64_t cellY0 = r == 0 ? startY : CeilPow2(startY, 1);
            const int cellW = r == 0 ? pw : pw - 1, cellH = r == 0 ? ph : ph - 1;
            // A code-block cannot cross a precinct's edge, so the smaller exponent wins.
            const int blockW = std::min(coding.blockWidthExp, cellW);
            const int blockH = std::min(coding.blockHeightExp, cellH);
            res.precincts.resize(static_cast<size_t>(precincts));
            const int bands = r == 0 ? 1 : 3;
            for (int b = 0; b < bands; ++b) {
                int64_t bx0, by0, bx1, by1;
                if (r == 0) {
                    bx0 = rx0, by0 = ry0, bx1 = rx1, by1 = ry1;
                } else {
                    // The offsets come out as (1, 0), (0, 1) and (1, 1), as high-pass samples sit
                    // at the odd positions. For 5 samples at level 0, the low half gets ceil(5 /
                    // 2) = 3 and the high half ceil((5 - 1) / 2) = 2.
                    const int64_t ox = (b + 1) & 1, oy = (b + 1) >> 1; // HL, LH, HH
                    bx0 = CeilPow2(cx0 - (ox << level), level + 1);
                    by0 = CeilPow2(cy0 - (oy << level), level + 1);
                    bx1 = CeilPow2(cx1 - (ox << level), level + 1);
                    by1 = CeilPow2(cy1 - (oy << level), level + 1);
                }
                if (bx1 == bx0 || by1 == by0)
                    continue; // an empty band has no code-blocks and no bits
                for (uint64_t k = 0; k < precincts; ++k) {
                    const int64_t gx0 = cellX0 + static_cast<int64_t>(k % res.precinctsAcross) *
                                                     (int64_t{1} << cellW);
                    const int64_t gy0 = cellY0 + static_cast<int64_t>(k / res.precinctsAcross) *
                                                     (int64_t{1} << cellH);
                    const int64_t px0 = std::max(gx0, bx0), py0 = std::max(gy0, by0);
                    const int64_t px1 = std::min(gx0 + (int64_t{1} << cellW), bx1);
                    const int64_t py1 = std::min(gy0 + (int64_t{1} << cellH), by1);
                    // The precinct's cell misses the band altogether; going on would turn a
                    // negative span into a huge unsigned block count.
                    if (px1 < px0 || py1 < py0)
                        return false;
                    BandBlocks band;
                    band.across = static_cast<uint32_t>(
                        ((CeilPow2(px1, blockW) << blockW) - (FloorPow2(px0, blockW) << blockW)) >>
                        blockW);
                    band.down = static_cast<uint32_t>(
                        ((CeilPow2(py1, blockH) << blockH) - (FloorPow2(py0, blockH) << blockH)) >>
                        blockH);
                    // Added and checked before trees and blocks are allocated.
                    blocks += uint64_t{band.across} * band.down;
                    if (blocks > kMaxBlocks)
                        return false;
                    if (band.across && band.down) {
                        band.inclusion.Init(band.across, band.down);
                        band.zeroPlanes.Init(band.across, band.down);
                        band.blocks.resize(size_t{band.across} * band.down);
                    }
                    // The order of pushing is the order in which ReadPacket takes the bands.
                    res.precincts[k].bands.push_back(std::move(band));
                }
            }
        }
    }
    return true;
}

// The outcome of one packet; after Damaged the position of the next packet is unknown.
enum class Step { Ok, Damaged };

// Reads one packet at `pos` of `data`, as OpenJPEG does.
Step ReadPacket(const Header& h, Precinct& precinct, int style, int layer, const uint8_t* data,
                size_t size, size_t& pos) {
    // The marker is skipped only when it is really there, so a stream that announces SOP markers
    // but leaves some out is still followed.
    if (h.sop && size - pos >= 6 && BigEndian16(data + pos) == kSop)
        pos += 6;
    Bits bits(data + pos, data + size);
    uint64_t body = 0;
    // A first bit of 0 marks an empty packet: no block adds anything, but the header still takes
    // up its byte.
    if (bits.Read(1)) {
        for (BandBlocks& band : precinct.bands) {
            for (size_t i = 0; i < band.blocks.size(); ++i) {
                Block& block = band.blocks[i];
                const bool first = !block.included;
                // Until a block first appears, the tree holds the layer in which it does, hence
                // the threshold `layer + 1`. Afterwards a single bit says whether it takes part.
                const bool in = first ? band.inclusion.Decode(bits, i, layer + 1) : bits.Read(1);
                if (!in)
                    continue;
                if (first) {
                    // The number of missing bit planes is of no use here, but its bits have to be
                    // consumed to reach the fields after it. Zeros read past the end would keep
                    // raising the threshold, so the loop also stops on RanPast.
                    for (int planes = 0; !band.zeroPlanes.Decode(bits, i, planes); ++planes)
                        if (planes > 1000 || bits.RanPast())
                            return Step::Damaged;
                    block.included = true;
                    block.lengthBits = 3;
                    block.maxPasses = SegmentPasses(style, true, 0);
                    block.passes = 0;
                } else if (block.passes == block.maxPasses) {
                    // The last packet filled the segment exactly, so this one opens a new one.
                    block.maxPasses = SegmentPasses(style, false, block.maxPasses);
                    block.passes = 0;
                }
                uint32_t passes = PassesOf(bits);
                // Each 1 bit widens the length fields by one, for this packet and for the block's
                // later ones.
                while (bits.Read(1)) {
                    if (++block.lengthBits > 64 || bits.RanPast())
                        return Step::Damaged;
                }
                for (;;) {
                    // Passes are split at segment ends and each segment has its own length field.
                    // With bypass, 12 passes in a new block are 10 with a field of 3 + 3 = 6 bits,
                    // then 2 with 3 + 1 = 4 bits.
                    const uint32_t now = std::min<uint32_t>(block.maxPasses - block.passes, passes);
                    const int length = block.lengthBits + FloorLog2(now);
                    // Bits::Read returns 32 bits at most.
                    if (length > 32)
                        return Step::Damaged;
                    // Only the sum matters: the blocks' bytes follow the header in one run, which
                    // is skipped whole. The sum is 64-bit, so many large lengths do not wrap it.
                    body += bits.Read(length);
                    block.passes = static_cast<uint8_t>(block.passes + now);
                    passes -= now;
                    if (passes == 0)
                        break;
                    block.maxPasses = SegmentPasses(style, false, block.maxPasses);
                    block.passes = 0;
                }
            }
        }
    }
    bits.Align();
    if (bits.RanPast())
        return Step::Damaged; // the data ended inside the header
    pos += bits.Used();
    if (h.eph && size - pos >= 2 && BigEndian16(data + pos) == kEph)
        pos += 2;
    // Compared with what is left rather than added first, which keeps `pos` from passing `size`.
    if (body > size - pos)
        return Step::Damaged;
    pos += static_cast<size_t>(body);
    return Step::Ok;
}

// Whether packets of a position-led progression come in the order of the
// resolution and component loops alone: one precinct each, every one met at
// the tile's first position.
bool PositionsTrivial(const std::vector<TileComponent>& tile) {
    for (const TileComponent& c : tile)
        for (const Resolution& r : c.resolutions)
            if (r.precincts.size() > 1)
                return false;
    return true;
}

// Changes the state inside `tile`, so a layout serves for one walk.
Jpeg2000Packets WalkTile(const Header& h, std::vector<TileComponent>& tile, const uint8_t* data,
                         size_t size, bool alignedOrigin) {
    // The loops run to the largest resolution count; components with fewer are passed over by the
    // two lambdas below.
    int most = 0;
    for (const TileComponent& c : tile)
        most = std::max(most, c.coding->resolutions);
    const size_t components = tile.size();
    size_t pos = 0;
    bool damaged = false;
    // After the first damage the remaining calls return at once. Running out of data while packets
    // are still due counts as damage too.
    const auto packet = [&](size_t c, int r, size_t k, int l) {
        if (damaged || r >= tile[c].coding->resolutions)
            return;
        Resolution& res = tile[c].resolutions[static_cast<size_t>(r)];
        if (k >= res.precincts.size())
            return;
        if (pos >= size || ReadPacket(h, res.precincts[k], tile[c].coding->style, l, data, size,
                                      pos) == Step::Damaged)
            damaged = true;
    };
    const auto precincts = [&](int r, size_t c) {
        return r < tile[c].coding->resolutions
                   ? tile[c].resolutions[static_cast<size_t>(r)].precincts.size()
                   : 0;
    };
    switch (h.progression) {
    case 0: // layer, resolution, component, position
        for (int l = 0; l < h.layers; ++l)
            for (int r = 0; r < most; ++r)
                for (size_t c = 0; c < components; ++c)
                    for (size_t k = 0; k < precincts(r, c); ++k)
                        packet(c, r, k, l);
        break;
    case 1: // resolution, layer, component, position
        for (int r = 0; r < most; ++r)
            for (int l = 0; l < h.layers; ++l)
                for (size_t c = 0; c < components; ++c)
                    for (size_t k = 0; k < precincts(r, c); ++k)
                        packet(c, r, k, l);
        break;
    case 2: // resolution, position, component, layer
        // With several precincts the order would depend on their positions, which the loops below
        // do not compute.
        if (!alignedOrigin || !PositionsTrivial(tile))
            return Jpeg2000Packets::Unsure;
        for (int r = 0; r < most; ++r)
            for (size_t c = 0; c < components; ++c)
                for (int l = 0; l < h.layers; ++l)
                    packet(c, r, 0, l);
        break;
    case 3: // position, component, resolution, layer
    case 4: // component, position, resolution, layer
        // With one position for all precincts, the position loop disappears and both progressions
        // become component, resolution, layer.
        if (!alignedOrigin || !PositionsTrivial(tile))
            return Jpeg2000Packets::Unsure;
        for (size_t c = 0; c < components; ++c)
            for (int r = 0; r < most; ++r)
                for (int l = 0; l < h.layers; ++l)
                    packet(c, r, 0, l);
        break;
    default:
        return Jpeg2000Packets::Unsure;
    }
    const size_t unread = size - pos;
    if (damaged)
        return Jpeg2000Packets::Damaged;
    // Both limits must be passed: of 1000 bytes, 300 unread are damage but 200 are not, and 60
    // unread of 100 are still within the slack.
    return unread > kUnreadSlack && unread > size / 4 ? Jpeg2000Packets::Damaged
                                                      : Jpeg2000Packets::Fill;
}

// Whether every component's precincts are met at the tile's first position
// of a position-led progression (OpenJPEG's test for a precinct's start).
bool OriginAligned(const Header& h, uint64_t tile) {
    const uint64_t p = tile % h.tilesAcross, q = tile / h.tilesAcross;
    const int64_t tx0 = std::max<int64_t>(h.tileX0 + static_cast<int64_t>(p) * h.tileWidth, h.x0);
    const int64_t ty0 = std::max<int64_t>(h.tileY0 + static_cast<int64_t>(q) * h.tileHeight, h.y0);
    for (const auto& comp : h.components)
        for (int r = 0; r < comp.coding.resolutions; ++r) {
            const int level = comp.coding.resolutions - 1 - r;
            // A precinct's size seen at the component's full resolution: 2^15 at level 5 spans
            // 2^20 samples.
            const int rpx = comp.coding.precinctWidthExp[r] + level;
            const int rpy = comp.coding.precinctHeightExp[r] + level;
            if (rpx >= 62 || rpy >= 62)
                return false;
            const int64_t rx0 = CeilPow2(CeilDiv(tx0, comp.dx), level);
            const int64_t ry0 = CeilPow2(CeilDiv(ty0, comp.dy), level);
            // True when the tile starts on a precinct boundary, or when the resolution starts
            // inside a precinct, whose cut-off first part is then met at the tile's start. A tile
            // at 512 passes the first test for a span of 256 and the second for 2^15 at level 0.
            const bool x =
                tx0 % (int64_t{comp.dx} << rpx) == 0 || ((rx0 << level) % (int64_t{1} << rpx)) != 0;
            const bool y =
                ty0 % (int64_t{comp.dy} << rpy) == 0 || ((ry0 << level) % (int64_t{1} << rpy)) != 0;
            if (!x || !y)
                return false;
        }
    return true;
}

} // namespace

Jpeg2000Packets WalkJpeg2000Packets(const uint8_t* data, size_t size) {
    Header h;
    Jpeg2000Segment s;
    if (size < 4 || BigEndian16(data) != 0xFF4F || !Jpeg2000SegmentAt(data, size, 2, s) ||
        s.marker != kSiz || !ReadSiz(data + s.body, s.size, h))
        return Jpeg2000Packets::Unsure;
    const uint64_t tiles = h.tilesAcross * h.tilesDown;
    // Each tile takes more than a byte, so a larger count cannot be met by the data; this also
    // bounds the list of parts below.
    if (tiles == 0 || tiles > size)
        return Jpeg2000Packets::Unsure;
    // Main header; a coding style given in a tile-part header, progression
    // changes and packed packet headers are not followed.
    size_t pos = s.body + s.size;
    bool cod = false;
    while (Jpeg2000SegmentAt(data, size, pos, s) && s.marker != kSot) {
        const uint8_t* body = data + s.body;
        if (s.marker == kPoc || s.marker == kPpm)
            return Jpeg2000Packets::Unsure;
        if (s.marker == kCod) {
            if (s.size < 5)
                return Jpeg2000Packets::Unsure;
            Coding coding;
            if (!ReadCoding(body + 5, s.size - 5, body[0] & 1, coding))
                return Jpeg2000Packets::Unsure;
            h.progression = body[1];
            h.layers = static_cast<int>(BigEndian16(body + 2));
            h.sop = body[0] & 2;
            h.eph = body[0] & 4;
            // A COD sets every component, so a COC has effect only when it comes later.
            for (auto& c : h.components)
                c.coding = coding;
            cod = true;
        } else if (s.marker == kCoc) {
            const size_t width = h.components.size() > 256 ? 2 : 1;
            if (s.size < width + 1)
                return Jpeg2000Packets::Unsure;
            const uint32_t c = width == 2 ? BigEndian16(body) : body[0];
            if (c >= h.components.size() || !ReadCoding(body + width + 1, s.size - width - 1,
                                                        body[width] & 1, h.components[c].coding))
                return Jpeg2000Packets::Unsure;
        }
        pos = s.body + s.size;
    }
    if (!cod || h.layers == 0 || s.marker != kSot)
        return Jpeg2000Packets::Unsure;

    // The data of each tile, from its tile-parts in file order.
    std::vector<std::vector<std::pair<size_t, size_t>>> parts(static_cast<size_t>(tiles));
    while (Jpeg2000SegmentAt(data, size, pos, s) && s.marker == kSot) {
        // The body holds the tile's index in two bytes, the tile-part's length in four, and two
        // bytes not needed here.
        if (s.size != 8)
            return Jpeg2000Packets::Unsure;
        const uint32_t tile = BigEndian16(data + s.body);
        const uint32_t length = BigEndian32(data + s.body + 2);
        if (tile >= tiles)
            return Jpeg2000Packets::Unsure;
        size_t end = 0;
        // A length of 0 means the part runs up to the closing EOC, so that marker has to be the
        // file's last two bytes and no part can follow.
        if (length == 0) {
            if (size < pos + 2 || BigEndian16(data + size - 2) != kEoc)
                return Jpeg2000Packets::Unsure;
            end = size - 2;
        } else {
            // The part claims more bytes than the file has left, the mark of a file cut short.
            if (length > size - pos)
                return Jpeg2000Packets::Damaged;
            end = pos + length;
        }
        size_t at = s.body + s.size;
        while (end - at >= 2 && BigEndian16(data + at) != kSod) {
            if (!Jpeg2000SegmentAt(data, end, at, s))
                return Jpeg2000Packets::Unsure;
            // These would change coding, order or header placement for this tile alone, while
            // Header keeps one setting for all tiles.
            if (s.marker == kCod || s.marker == kCoc || s.marker == kPoc || s.marker == kPpt)
                return Jpeg2000Packets::Unsure;
            at = s.body + s.size;
        }
        if (end - at < 2)
            return Jpeg2000Packets::Unsure;
        parts[tile].emplace_back(at + 2, end);
        if (length == 0)
            break;
        pos = end;
    }

    // Both buffers are reused from tile to tile; `tileData` may point into `joined` and holds
    // until the next tile refills it.
    std::vector<uint8_t> joined;
    std::vector<TileComponent> layout;
    for (uint64_t t = 0; t < tiles; ++t) {
        const auto& own = parts[static_cast<size_t>(t)];
        if (own.empty())
            return Jpeg2000Packets::Damaged; // a tile the header promises is not there
        const uint8_t* tileData = data + own[0].first;
        size_t tileSize = own[0].second - own[0].first;
        // A tile in one part is read in place. Several are joined first, because ReadPacket needs
        // the tile's packets in one continuous run.
        if (own.size() > 1) {
            joined.clear();
            for (const auto& [from, to] : own)
                joined.insert(joined.end(), data + from, data + to);
            tileData = joined.data();
            tileSize = joined.size();
        }
        // Rebuilt for each tile, which also clears the block and tag tree state left by the one
        // before.
        if (!LayOut(h, t, layout))
            return Jpeg2000Packets::Unsure;
        const Jpeg2000Packets verdict =
            WalkTile(h, layout, tileData, tileSize, OriginAligned(h, t));
        if (verdict != Jpeg2000Packets::Fill)
            return verdict;
    }
    return Jpeg2000Packets::Fill;
}

} // namespace imaging::detail
