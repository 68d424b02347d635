#include "imaging/decoders/PngInflate.h"

#include "imaging/BigEndian.h"
#include "imaging/DecodeSupport.h"
#include "imaging/PixelRows.h"
#include "imaging/PngChunks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <vector>
#include <zlib.h>

namespace imaging::detail {

namespace {

// Larger pictures go through libpng, which needs no whole-picture buffer
// besides the pixels.
constexpr size_t kMaxRawBytes = 256u << 20;
// libpng's own limits, so that nothing it refuses is read here.
constexpr uint32_t kMaxSide = 1000000;
constexpr uint32_t kMaxChunkBytes = 8000000;
constexpr uint32_t kMaxLength = 0x7FFFFFFFu;

struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 0;
    int channels = 0;
};

int ChannelsOf(int colorType) {
    switch (colorType) {
    case 0:
        return 1; // gray
    case 2:
        return 3; // RGB
    case 4:
        return 2; // gray, alpha
    case 6:
        return 4; // RGBA
    default:
        return 0; // palettes go through libpng
    }
}

bool IsLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool ReadHeader(const PngChunk& chunk, Header& h) {
    if (chunk.length != 13 || !chunk.Is("IHDR") || !chunk.Intact())
        return false;
    const uint8_t* d = chunk.data;
    h.width = BigEndian32(d);
    h.height = BigEndian32(d + 4);
    h.depth = d[8];
    h.channels = ChannelsOf(d[9]);
    const bool plain = d[10] == 0 && d[11] == 0 && d[12] == 0; // deflate, filter 0, no interlace
    return plain && (h.depth == 8 || h.depth == 16) && h.channels > 0 && h.width > 0 &&
           h.height > 0 && h.width <= kMaxSide && h.height <= kMaxSide;
}

size_t RowBytes(const Header& h) {
    return size_t(h.width) * h.channels * (h.depth / 8);
}

// libpng refuses an IDAT chunk longer than the picture could ever need.
uint32_t IdatLimit(const Header& h) {
    const uint64_t rowFactor = RowBytes(h) + 1;
    uint64_t limit = h.height * rowFactor;
    limit += 6 + 5 * (limit / std::min<uint64_t>(rowFactor, 32566) + 1);
    return static_cast<uint32_t>(
        std::min<uint64_t>({limit < kMaxChunkBytes ? kMaxChunkBytes : limit, kMaxLength}));
}

using Piece = PngDataPiece;

// Walks the chunks up to the end of the first run of IDAT chunks. False for
// anything but a plain layout with every chunk it needs intact.
bool CollectImageData(std::span<const uint8_t> bytes, Header& header, std::vector<Piece>& idat) {
    PngChunks chunks(bytes);
    PngChunk chunk;
    bool first = true;
    while (chunks.Next(chunk)) {
        if (!chunk.whole) // too short even for an empty chunk: the end
            return chunk.offset + 12 > bytes.size() && !idat.empty();
        const uint32_t length = chunk.length;
        if (length > kMaxLength)
            return false;
        if (!IsLetter(chunk.type[0]) || !IsLetter(chunk.type[1]) || !IsLetter(chunk.type[2]) ||
            !IsLetter(chunk.type[3]))
            return false;
        if (first) {
            if (!ReadHeader(chunk, header))
                return false;
            first = false;
        } else if (chunk.Is("IDAT")) {
            if (length > IdatLimit(header) || !chunk.Intact())
                return false;
            idat.push_back({chunk.data, length});
        } else if (!idat.empty()) {
            return true; // the image data is complete; what follows is not needed
        } else {
            // A palette or any other critical chunk, and a colour key, need libpng.
            if (chunk.Critical() || chunk.Is("tRNS") || length > kMaxChunkBytes)
                return false;
        }
    }
    return !idat.empty();
}

// Up to this much inflated data (32 MP of RGB) goes through libdeflate in
// one call, the fastest way (under 0.2 s); more is inflated with zlib a band
// of rows at a time, so that a cancel is seen between bands (zlib takes
// about 1.4 times as long).
constexpr size_t kWholeInflateBytes = 96u << 20;
// A band of filtered rows inflated at once by zlib: about a millisecond.
constexpr size_t kBandBytes = 1u << 20;
std::atomic<size_t> wholeInflateBytes{kWholeInflateBytes};
std::atomic<size_t> bandBytes{kBandBytes};

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The IDAT data as one zlib stream: the chunk itself when there is only one.
const uint8_t* JoinPieces(const std::vector<Piece>& pieces, std::unique_ptr<uint8_t[]>& joined,
                          size_t& size) {
    size = 0;
    for (const Piece& p : pieces)
        size += p.size;
    if (pieces.size() == 1)
        return pieces[0].data;
    joined.reset(new (std::nothrow) uint8_t[size]);
    if (!joined)
        return nullptr;
    size_t at = 0;
    for (const Piece& p : pieces) {
        std::memcpy(joined.get() + at, p.data, p.size);
        at += p.size;
    }
    return joined.get();
}

// The filtered rows, each led by its filter byte, handed out a band at a
// time. Every way fails when the data is not exactly one complete zlib
// stream of the picture's size.
class FilteredRows {
public:
    FilteredRows(const std::vector<Piece>& pieces, size_t rowBytes, int height)
        : pieces_(pieces), rowSize_(rowBytes + 1), height_(height) {}
    FilteredRows(const FilteredRows&) = delete;
    FilteredRows& operator=(const FilteredRows&) = delete;
    ~FilteredRows() {
        if (streaming_)
            inflateEnd(&zlib_);
    }

    // The next `rows` rows, or all of them when everything was inflated at
    // once; null when the data cannot give them.
    const uint8_t* Next(int& rows) {
        if (!started_) {
            started_ = true;
            return rowSize_ * height_ <= wholeInflateBytes ? InflateWhole(rows) : StartBands(rows);
        }
        return streaming_ ? NextBand(rows) : nullptr;
    }

    // Whether the stream ended with the last row and nothing followed it.
    bool EndedExactly() {
        if (!streaming_)
            return true; // checked by the single call
        uint8_t spare = 0;
        zlib_.next_out = &spare;
        zlib_.avail_out = 1;
        while (!ended_) {
            if (!Feed())
                return false;
            const int result = inflate(&zlib_, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                ended_ = true;
            else if (result != Z_OK || zlib_.avail_out == 0)
                return false;
        }
        if (zlib_.avail_out != 1 || zlib_.avail_in != 0)
            return false;
        for (size_t i = nextPiece_; i < pieces_.size(); ++i)
            if (pieces_[i].size != 0)
                return false; // data after the end, which the single call refuses too
        return true;
    }

private:
    const uint8_t* InflateWhole(int& rows) {
        std::unique_ptr<uint8_t[]> joined;
        size_t size = 0;
        const uint8_t* stream = JoinPieces(pieces_, joined, size);
        const size_t rawSize = rowSize_ * height_;
        band_.reset(new (std::nothrow) uint8_t[rawSize]);
        std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(
            libdeflate_alloc_decompressor());
        if (!stream || !band_ || !inflater)
            return nullptr;
        size_t in = 0, out = 0;
        const libdeflate_result result = libdeflate_zlib_decompress_ex(
            inflater.get(), stream, size, band_.get(), rawSize, &in, &out);
        if (result != LIBDEFLATE_SUCCESS || in != size || out != rawSize)
            return nullptr;
        rows = height_;
        return band_.get();
    }

    const uint8_t* StartBands(int& rows) {
        zlib_ = z_stream{};
        if (inflateInit(&zlib_) != Z_OK)
            return nullptr;
        streaming_ = true;
        bandRows_ = static_cast<int>(std::max<size_t>(1, bandBytes / rowSize_));
        band_.reset(new (std::nothrow) uint8_t[rowSize_ * bandRows_]);
        return band_ ? NextBand(rows) : nullptr;
    }

    const uint8_t* NextBand(int& rows) {
        rows = std::min(bandRows_, height_ - given_);
        if (rows <= 0)
            return nullptr;
        zlib_.next_out = band_.get();
        zlib_.avail_out = static_cast<uInt>(rowSize_ * rows);
        while (zlib_.avail_out > 0) {
            if (ended_ || !Feed())
                return nullptr; // the data ends before the rows do
            const int result = inflate(&zlib_, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                ended_ = true;
            else if (result != Z_OK)
                return nullptr;
        }
        given_ += rows;
        return band_.get();
    }

    // Gives zlib the next piece when it has used up the last; false when
    // there is none left.
    bool Feed() {
        while (zlib_.avail_in == 0) {
            if (AllPiecesGiven())
                return false;
            zlib_.next_in = const_cast<Bytef*>(pieces_[nextPiece_].data);
            zlib_.avail_in = static_cast<uInt>(pieces_[nextPiece_].size);
            ++nextPiece_;
        }
        return true;
    }

    bool AllPiecesGiven() const { return nextPiece_ == pieces_.size(); }

    const std::vector<Piece>& pieces_;
    const size_t rowSize_;
    const int height_;
    std::unique_ptr<uint8_t[]> band_;
    bool started_ = false;
    bool streaming_ = false;
    bool ended_ = false;
    z_stream zlib_{};
    int bandRows_ = 0;
    int given_ = 0;
    size_t nextPiece_ = 0;
};

} // namespace

bool InflatePngRows(const std::vector<PngDataPiece>& pieces, size_t rowBytes, int height,
                    const std::function<bool(const uint8_t* rows, int count)>& band) {
    FilteredRows filtered(pieces, rowBytes, height);
    for (int given = 0; given < height;) {
        int rows = 0;
        const uint8_t* data = filtered.Next(rows);
        if (!data || !band(data, rows))
            return false;
        given += rows;
    }
    return filtered.EndedExactly();
}

void SetInflateBands(size_t wholeLimit, size_t band) {
    wholeInflateBytes = wholeLimit;
    bandBytes = band;
}

void UseDefaultInflateBands() {
    SetInflateBands(kWholeInflateBytes, kBandBytes);
}

FastPng DecodePngWholeBuffer(std::span<const uint8_t> bytes, IOControl& io, Picture& out) {
    out = Picture{};
    Header header;
    std::vector<Piece> idat;
    if (!HasPngSignature(bytes) || !CollectImageData(bytes, header, idat) ||
        !SizeAcceptable(header.width, header.height))
        return FastPng::NotHandled;
    const size_t rowBytes = RowBytes(header);
    const size_t rawSize = (rowBytes + 1) * header.height;
    if (rawSize > kMaxRawBytes)
        return FastPng::NotHandled;
    io.Progress(0);
    const int height = static_cast<int>(header.height);
    FilteredRows filtered(idat, rowBytes, height);
    int bandRows = 0;
    const uint8_t* band = filtered.Next(bandRows);
    if (!band)
        return FastPng::NotHandled;
    Picture picture;
    if (!ReservePicture(picture, static_cast<int>(header.width), height,
                        FormatForChannels(header.channels)))
        return FastPng::NotHandled;
    const size_t bpp = size_t(header.channels) * (header.depth / 8);
    const size_t samples = size_t(header.width) * header.channels;
    // Rows are unfiltered into three rotating buffers that stay in the cache
    // (zeros above the first row) and appended to the picture once, already
    // at 8 bits.
    std::vector<uint8_t> work;
    try {
        work.assign(rowBytes * 4 + (header.depth == 16 ? samples : 0), 0);
    } catch (const std::bad_alloc&) {
        return FastPng::NotHandled;
    }
    uint8_t* const buffers[3] = {work.data() + rowBytes, work.data() + rowBytes * 2,
                                 work.data() + rowBytes * 3};
    uint8_t* const scaled = work.data() + rowBytes * 4;
    const uint8_t* prev = work.data();
    // A buffer that is neither of the rows still needed.
    const auto freeBuffer = [&buffers](const uint8_t* inUse, const uint8_t* alsoInUse) {
        return buffers[0] != inUse && buffers[0] != alsoInUse   ? buffers[0]
               : buffers[1] != inUse && buffers[1] != alsoInUse ? buffers[1]
                                                                : buffers[2];
    };
    const auto append = [&](const uint8_t* row) {
        if (header.depth == 16) {
            ScaleBigEndian16(row, scaled, samples);
            AppendRow(picture, scaled);
        } else {
            AppendRow(picture, row);
        }
    };
    RowProgress progress(io, height);
    for (int y = 0, bandStart = 0; y < height;) {
        if (y == bandStart + bandRows) {
            // The band is refilled: the row above is kept out of it.
            if (prev >= band && prev < band + (rowBytes + 1) * size_t(bandRows)) {
                uint8_t* kept = freeBuffer(nullptr, nullptr);
                std::memcpy(kept, prev, rowBytes);
                prev = kept;
            }
            bandStart = y;
            band = filtered.Next(bandRows);
            if (!band)
                return FastPng::NotHandled;
        }
        const uint8_t* row0 = band + (rowBytes + 1) * size_t(y - bandStart);
        const uint8_t* below = row0 + rowBytes + 1;
        if (row0[0] == 4 && y + 1 < bandStart + bandRows && below[0] == 4) {
            uint8_t* first = freeBuffer(prev, nullptr);
            uint8_t* second = freeBuffer(prev, first);
            UnfilterPngPaethPair(row0 + 1, below + 1, first, second, prev, rowBytes, bpp);
            append(first);
            append(second);
            prev = second;
            y += 2;
        } else {
            const uint8_t* row = row0 + 1; // filter None: the data is the row
            if (row0[0] != 0) {
                uint8_t* dest = freeBuffer(prev, nullptr);
                if (!UnfilterPngRow(row0[0], row0 + 1, dest, prev, rowBytes, bpp))
                    return FastPng::NotHandled;
                row = dest;
            }
            append(row);
            prev = row;
            y += 1;
        }
        if (!progress.Done(y - 1))
            return FastPng::Aborted;
    }
    if (!filtered.EndedExactly())
        return FastPng::NotHandled;
    progress.Finish();
    out = std::move(picture);
    return FastPng::Decoded;
}

} // namespace imaging::detail
